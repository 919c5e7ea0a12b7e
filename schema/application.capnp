@0xcd04f8f5a9321a8e;
# The application package message. Fields are declared in the order of their byte positions and
# pointer numbers; that order is what fixes the layout, so never reorder or insert fields.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("vyr_package::application_capnp");

using Profile = import "profile.capnp";

struct Segment {
  address @0 :UInt32;               # bytes 0-3
  memorySize @1 :UInt32;            # bytes 4-7
  flags @2 :UInt32;                 # bytes 8-11
  data @3 :Data;                    # pointer 0
}

struct TileImage {
  physicalTile @0 :UInt32;          # bytes 0-3
  entryPoint @1 :UInt32;            # bytes 4-7
  commandAddress @2 :UInt32;        # bytes 8-11
  diagnosticAddress @3 :UInt32;     # bytes 12-15
  segments @4 :List(Segment);       # pointer 0
}

struct RegionSlice {
  tile @0 :UInt32;                  # bytes 0-3
  tileAddress @1 :UInt32;           # bytes 4-7
  fileOffset @2 :UInt64;            # bytes 8-15
  size @3 :UInt64;                  # bytes 16-23
}

struct Binding {
  name @0 :Text;                    # pointer 0
  dtype @1 :Text;                   # pointer 1
  shape @2 :List(UInt32);           # pointer 2
  slices @3 :List(RegionSlice);     # pointer 3
}

struct HostPage {
  index @0 :UInt32;                 # bytes 0-3
  size @1 :UInt64;                  # bytes 8-15
}

struct HostSlice {
  page @0 :UInt32;                  # bytes 0-3
  pageOffset @1 :UInt64;            # bytes 8-15
  fileOffset @2 :UInt64;            # bytes 16-23
  size @3 :UInt64;                  # bytes 24-31
}

struct HostCall {
  command @0 :UInt32;               # bytes 0-3
  phases @1 :UInt32;                # bytes 4-7
  invocations @2 :UInt32 = 1;       # bytes 8-11, stored XOR 1 so that an absent value reads as 1
  name @3 :Text;                    # pointer 0
  inputs @4 :List(HostSlice);       # pointer 1
  outputs @5 :List(HostSlice);      # pointer 2
  inputBatchEnds @6 :List(UInt32);  # pointer 3
  outputBatchEnds @7 :List(UInt32); # pointer 4
}

struct HostExchange {
  startupMark @0 :UInt32;           # bytes 0-3
  commandPage @1 :UInt32;           # bytes 4-7
  commandOffset @2 :UInt64;         # bytes 8-15
  pages @3 :List(HostPage);         # pointer 0
  attachOrder @4 :List(UInt32);     # pointer 1
  calls @5 :List(HostCall);         # pointer 2
}

struct DeviceConfigWrite {
  offset @0 :UInt32;                # bytes 0-3
  value @1 :UInt32;                 # bytes 4-7
}

struct EntryPoint {
  command @0 :UInt32;               # bytes 0-3
  externalSyncs @1 :UInt32;         # bytes 4-7
  name @2 :Text;                    # pointer 0
}

struct DebugSymbol {
  address @0 :UInt32;               # bytes 0-3
  name @1 :Text;                    # pointer 0
}

struct DebugRegion {
  physicalTile @0 :UInt32;          # bytes 0-3
  address @1 :UInt32;               # bytes 4-7
  size @2 :UInt32;                  # bytes 8-11
  name @3 :Text;                    # pointer 0
}

struct TileProfilePlan {
  physicalTile @0 :UInt32;          # bytes 0-3
  steps @1 :List(Profile.ProfileStep);  # pointer 0
}

struct Application {
  schemaVersion @0 :UInt32;         # bytes 0-3
  tileMemoryBase @1 :UInt32;        # bytes 4-7
  tileMemorySize @2 :UInt32;        # bytes 8-11
  compilerVersion @3 :Text;         # pointer 0
  target @4 :Text;                  # pointer 1
  tiles @5 :List(TileImage);        # pointer 2
  inputs @6 :List(Binding);         # pointer 3
  outputs @7 :List(Binding);        # pointer 4
  weights @8 :List(Binding);        # pointer 5
  hostExchange @9 :HostExchange;    # pointer 6
  entryPoints @10 :List(EntryPoint);  # pointer 7
  deviceConfigWrites @11 :List(DeviceConfigWrite);  # pointer 8
  profileTiles @12 :List(TileProfilePlan);  # pointer 9
  debugSymbols @13 :List(DebugSymbol);  # pointer 10
  debugRegions @14 :List(DebugRegion);  # pointer 11
}
