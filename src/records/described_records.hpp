#pragma once

// Every described record, for the code that is instantiated once per record inside the library.
#define VYR_FOR_EACH_DESCRIBED_RECORD(X) \
  X(Segment)                             \
  X(TileImage)                           \
  X(RegionSlice)                         \
  X(Binding)                             \
  X(HostPage)                            \
  X(HostSlice)                           \
  X(HostCall)                            \
  X(HostExchange)                        \
  X(EntryPoint)                          \
  X(DeviceConfigWrite)                   \
  X(TileProfilePlan)                     \
  X(DebugSymbol)                         \
  X(DebugRegion)                         \
  X(Application)                         \
  X(ProfileMetadata)                     \
  X(ProfileExchangeActivity)             \
  X(ProfileStep)                         \
  X(CycleSample)                         \
  X(TileProfile)                         \
  X(ProfileReport)
