#include "errors/format_insert.h"

#include <cstdarg>

#include "errors/resource_string.h"
#include "quillform/win32.h"

namespace qf {

namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING, lines of at most 80.
constexpr DWORD insertFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | 80;

}  // namespace

std::string formatInsert(UINT messageId, ...) {
    ResourceString table(messageId);
    std::string text = table.narrow();
    va_list args;
    va_start(args, messageId);
    char* formatted = nullptr;
    DWORD length = FormatMessageA(insertFlags, text.c_str(), 0, 0,
                                  reinterpret_cast<LPSTR>(&formatted), 0, &args);
    va_end(args);
    if (formatted) {
        if (length > 0) text.assign(formatted, length);
        LocalFree(formatted);
    }
    return text;
}

}  // namespace qf
