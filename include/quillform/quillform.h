// Everything a client of Quillform includes.
#pragma once

#include "quillform/comdef.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/message_resource.h"
#include "quillform/message_resource_base.h"
#include "quillform/oleauto.h"
#include "quillform/objbase.h"
#include "quillform/win32.h"
#include "quillform/winreg.h"
