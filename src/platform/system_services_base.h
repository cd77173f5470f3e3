// What every system's Services answer as the free functions of platform.h
// do: the start-up, the floating-point mode, the regional settings, the
// processors and the error numbers of names. Each system's Services derive
// from this and give the rest.
#pragma once

#include "platform/platform.h"

namespace platform {

class SystemServicesBase : public Services {
 public:
  void StartUp() override { platform::StartUp(); }
  void SetExtendedPrecision() override { platform::SetExtendedPrecision(); }
  SeparatorText RegionalDecimalSeparator() override { return platform::RegionalDecimalSeparator(); }
  unsigned UsableProcessorCount() override { return platform::UsableProcessorCount(); }
  [[nodiscard]] int NameTooLongError() override { return platform::NameTooLongError(); }
  [[nodiscard]] int InvalidNameError() override { return platform::InvalidNameError(); }
};

}  // namespace platform
