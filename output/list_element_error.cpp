#include "output/list_element_error.h"

#include <string>

#include "errors/format_insert.h"
#include "errors/messages.h"
#include "errors/module_settings.h"
#include "errors/text_conversions.h"
#include "quillform/formattedio.h"

namespace qf {

loc_com_error elementNotConverted(LONG index, const win32_error& failure) {
    const std::string text =
        formatInsert(msg::elementNotConverted.id, static_cast<int>(index), failure.what());
    const unique_bstr description = toWide(text.c_str());
    return loc_com_error(description.get(), msg::elementNotConverted.helpContext, helpFilePath(),
                         sourceText(), IID_FormattedIO, msg::elementNotConverted.hr);
}

}  // namespace qf
