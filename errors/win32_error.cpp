#include "errors/win32_error.h"

#include "errors/messages.h"
#include "errors/resource_string.h"

namespace qf {

win32_hresult_error::win32_hresult_error(UINT messageId, HRESULT hr)
    : win32_error(ResourceString(messageId).narrow(), static_cast<DWORD>(hr)), hr_(hr) {}

bad_pointer::bad_pointer() : std::runtime_error(ResourceString(msg::badPointer).narrow()) {}

}  // namespace qf
