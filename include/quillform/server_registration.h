// Registration of an in-process server from its registration script: the
// server framework's piece that any module's DllRegisterServer and
// DllUnregisterServer can call.
//
// A script is written in the usual registry-script syntax:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'Description'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Both'
//               }
//           }
//       }
//   }
//
// The root is HKCR (or HKEY_CLASSES_ROOT), the only part of the registry kept
// here; RegOverridePredefKey chooses its layer. A key is a name, optionally "= <type> <value>" for its default
// value, optionally a block of its values ("val <name> = <type> <value>") and
// subkeys. Types: s (a string in single quotes, '' for a quote), d (a number,
// decimal or 0x hex, quoted or not), b (hex digits in single quotes). Tokens
// are separated by white space; a name may be quoted. Keywords and types are
// read without regard to case.
//
// Registering creates each key and sets its values; a ForceRemove key is first
// deleted with everything below it; a Delete key is deleted and not created.
// Unregistering deletes ForceRemove keys with everything below them, deletes
// the values named by "val", and deletes every other key that is left without
// subkeys, except NoRemove keys, which stay. What is already missing is no
// failure.
//
// %NAME% in names and values is replaced by the replacement named NAME (%% is
// a single %); the replacement text is data, never read as script.
// The whole script is read before anything is changed: a script that cannot
// be read changes nothing and fails with DISP_E_EXCEPTION and an error object
// whose description names the line. A registry failure gives
// HRESULT_FROM_WIN32 of its status, with an error object when the registry had
// more to say (a registry file that cannot be read, with its line).
#pragma once

#include "quillform/oaidl.h"
#include "quillform/win32.h"

struct QF_REGMAP_ENTRY {
    LPCOLESTR szKey;   // the NAME of %NAME%
    LPCOLESTR szData;  // what replaces it
};

// Runs a script; replacements ends with an entry whose szKey is null, or is
// null itself.
QF_PLATFORM_API HRESULT QfRunRegistrationScript(LPCOLESTR script, BOOL bRegister,
                                                const QF_REGMAP_ENTRY* replacements);

// Runs the module's resource of type "REGISTRY" and the given ID (UTF-8 text),
// with %MODULE% replaced by the module's full path unless replacements name
// MODULE themselves.
QF_PLATFORM_API HRESULT QfUpdateRegistryFromResource(HMODULE module, UINT resourceId,
                                                     BOOL bRegister,
                                                     const QF_REGMAP_ENTRY* replacements);
