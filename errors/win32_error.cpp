#include "errors/win32_error.h"

#include "errors/messages.h"
#include "errors/resource_string.h"

win32_hresult_error::win32_hresult_error(UINT messageId, HRESULT hr)
    : win32_error(ResourceString(messageId).Narrow(), static_cast<DWORD>(hr)), hr(hr) {}

bad_pointer::bad_pointer() : std::runtime_error(ResourceString(msg::BadPointer).Narrow()) {}
