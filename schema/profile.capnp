@0x9426e02d16432fee;
# Profile steps, shared with the package's profiling plans, and the profile report message.
# Fields are declared in the order of their byte positions and pointer numbers; that order is
# what fixes the layout, so never reorder or insert fields.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("vyr_package::profile_capnp");

enum StepKind {
  exchange @0;
  compute @1;
  synchronization @2;
  idle @3;
}

enum ExchangeActivityKind {
  send @0;
  receive @1;
  partnerBusy @2;
}

struct MetadataEntry {
  name @0 :Text;
  value @1 :Text;
}

struct ExchangeActivity {
  kind @0 :ExchangeActivityKind;    # bytes 0-1
  fanout @1 :UInt16;                # bytes 2-3
  startCycle @2 :UInt32;            # bytes 4-7
  endCycle @3 :UInt32;              # bytes 8-11
  paired @4 :Bool;                  # bit 96
}

struct ProfileStep {
  localIndex @0 :UInt32;            # bytes 0-3
  phase @1 :UInt32;                 # bytes 4-7
  epoch @2 :UInt32;                 # bytes 8-11
  kind @3 :StepKind;                # bytes 12-13
  exchangeEventCycles @4 :UInt32;   # bytes 16-19
  operation @5 :Text;               # pointer 0
  kernel @6 :Text;                  # pointer 1
  metadata @7 :List(MetadataEntry); # pointer 2
  exchangeActivities @8 :List(ExchangeActivity);  # pointer 3
}

struct CycleSample {
  step @0 :ProfileStep;             # pointer 0
  startCycle @1 :UInt32;            # bytes 0-3
  endCycle @2 :UInt32;              # bytes 4-7
}

struct TileProfile {
  physicalTile @0 :UInt32;          # bytes 0-3
  samples @1 :List(CycleSample);    # pointer 0
}

struct Profile {
  schemaVersion @0 :UInt32;         # bytes 0-3
  clockHz @1 :UInt64;               # bytes 8-15
  tiles @2 :List(TileProfile);      # pointer 0
}
