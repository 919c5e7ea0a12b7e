@0xe3d4813e1a4ea800;
# Messages as an earlier writer laid them out: shorter structs, so that every field beyond their
# end must read as its default.

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("vyr_test::older_capnp");

struct HostCall {
  command @0 :UInt32;
  name @1 :Text;
}

struct HostExchange {
  startupMark @0 :UInt32;
  commandPage @1 :UInt32;
  pages @2 :List(HostPage);
  attachOrder @3 :List(UInt32);
  calls @4 :List(HostCall);
}

struct HostPage {
  index @0 :UInt32;
  size @1 :UInt64;
}

struct Step {
  localIndex @0 :UInt32;
}

struct Plan {
  physicalTile @0 :UInt32;
  steps @1 :List(Step);
}

struct Application {
  schemaVersion @0 :UInt32;
  tileMemoryBase @1 :UInt32;
  tileMemorySize @2 :UInt32;
  compilerVersion @3 :Text;
  target @4 :Text;
  tiles @5 :List(Tile);
  inputs @6 :AnyPointer;
  outputs @7 :AnyPointer;
  weights @8 :AnyPointer;
  hostExchange @9 :HostExchange;
  entryPoints @10 :AnyPointer;
  deviceConfigWrites @11 :AnyPointer;
  profileTiles @12 :List(Plan);
}

struct Tile {
  physicalTile @0 :UInt32;
}
