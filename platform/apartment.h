// Whether the calling thread has entered an apartment (CoInitializeEx), for the
// functions that need one.
#pragma once

namespace qf::platform {

bool apartmentEntered() noexcept;

}  // namespace qf::platform
