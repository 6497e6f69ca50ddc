// The Reg* functions over the two registry layers (registry_store.cpp).
//
// An open key is its view (HKEY_CLASSES_ROOT's merged view, or one layer) and
// its path; every call reads the files again, so a change made by another
// process is seen at once. Handles are checked against the set of open keys,
// so a closed or made-up handle gives ERROR_INVALID_HANDLE, never a crash.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

#include "registry_names.h"
#include "registry_store.h"
#include "utf8_text.h"

namespace {

using qf::platform::changeRegistryLayer;
using qf::platform::foldedName;
using qf::platform::KeyPath;
using qf::platform::NamedValue;
using qf::platform::readRegistryLayer;
using qf::platform::RegistryFailure;
using qf::platform::RegistryKey;
using qf::platform::RegistryLayer;
using qf::platform::RegistryValue;

// Answers registry calls by resolving a handle and subkey into a private OpenKey copy, then
// reading or changing the layers at that path. Reads build a KeyView, in which the user's layer
// hides the machine's; changes go through a callback given to changeRegistryLayer, and a merged
// view writes to the user's layer. Helpers report failure by throwing, and guarded turns that into
// the returned status. The open handles and the replacement for HKEY_CLASSES_ROOT are shared
// between threads under one mutex, while the problem text belongs to each thread.
enum class View { Merged, User, Machine };

struct OpenKey {
    View view = View::Merged;
    // UTF-8 names counted from the root of the classes, without Software\Classes itself; empty for
    // that root.
    KeyPath path;
    // The rights asked for when the key was opened. They are only recorded then and tested by the
    // later calls that need them.
    REGSAM access = KEY_ALL_ACCESS;
};

// Guards the set of handles and the override. It is not recursive, so resolve, which takes it,
// must not be called while it is held.
std::mutex gKeysMutex;
std::unordered_set<OpenKey*> gOpenKeys;
// Holds a copy of the target key, so closing the handle it came from leaves the override working.
// When empty, HKEY_CLASSES_ROOT is the merged view.
std::optional<OpenKey> gClassesRootOverride;

thread_local std::string tProblem;

// A failure with the LSTATUS the call returns.
struct Status {
    LSTATUS status;
};

[[noreturn]] void fail(LSTATUS status) {
    throw Status{status};
}

// Runs one registry call: failures inside become its LSTATUS, and the
// thread's problem text says what the files had to say.
template <typename Call>
LSTATUS guarded(Call call) noexcept {
    // Cleared at the start, so text from an earlier failure never outlasts a later guarded call.
    // Failures thrown as Status leave it empty.
    tProblem.clear();
    try {
        call();
        return ERROR_SUCCESS;
    } catch (const Status& s) {
        return s.status;
    } catch (const RegistryFailure& f) {
        // Copying the text may itself run out of memory; an exception leaving this noexcept
        // function would end the process, so the text is dropped and the status kept.
        try {
            tProblem = f.what();
        } catch (...) {
        }
        return f.status();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception& e) {
        try {
            tProblem = e.what();
        } catch (...) {
        }
        return ERROR_WRITE_FAULT;
    }
}

// Names longer than the platform allows, or holding characters that the
// files cannot keep on one line, are refused.
std::string utf8Name(std::u16string_view name, std::size_t limit) {
    std::optional<std::string> text = qf::platform::storableName(name, limit);
    if (!text) fail(ERROR_INVALID_PARAMETER);
    return std::move(*text);
}

// A null name means the same as an empty one, which is how callers reach a key's default value.
std::string utf8Name(LPCWSTR name, std::size_t limit) {
    return name ? utf8Name(std::u16string_view(name), limit) : std::string();
}

// The names of a subkey path; a trailing '\' is allowed, empty names are not.
KeyPath subkeyPath(LPCWSTR subKey) {
    KeyPath path;
    std::u16string_view rest = subKey ? std::u16string_view(subKey) : std::u16string_view();
    while (!rest.empty()) {
        // Without another '\' the find gives npos, and min turns that into the whole rest. "A\B\"
        // gives A and B, and the last '\' leaves nothing to read; "A\\B" leaves "\B", where end is
        // 0 and the call fails, as it does for a leading '\'.
        const std::size_t end = std::min(rest.find(u'\\'), rest.size());
        if (end == 0) fail(ERROR_INVALID_PARAMETER);
        path.push_back(utf8Name(rest.substr(0, end), qf::platform::kMaxKeyName));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return path;
}

// True for Software\Classes and anything below it, in any letter case.
bool isClassesFolder(const KeyPath& path) {
    return path.size() >= 2 && foldedName(path[0]) == "software" && foldedName(path[1]) == "classes";
}

// The key that hKey and subKey name; create tells which failure a path
// outside the layers gives.
OpenKey resolve(HKEY hKey, LPCWSTR subKey, bool create) {
    // The subkey is read before the handle is looked at, so a malformed path gives
    // ERROR_INVALID_PARAMETER whatever the handle is.
    KeyPath below = subkeyPath(subKey);
    OpenKey base;
    if (hKey == HKEY_CLASSES_ROOT) {
        std::lock_guard<std::mutex> lock(gKeysMutex);
        if (gClassesRootOverride) base = *gClassesRootOverride;
    } else if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE) {
        // Only Software\Classes exists below these two: the layers.
        if (!isClassesFolder(below)) fail(create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        // Drops the Software\Classes prefix: Software\Classes\Foo under HKEY_CURRENT_USER becomes
        // the path Foo in the User view.
        below.erase(below.begin(), below.begin() + 2);
        base.view = hKey == HKEY_CURRENT_USER ? View::User : View::Machine;
    } else {
        std::lock_guard<std::mutex> lock(gKeysMutex);
        auto* key = reinterpret_cast<OpenKey*>(hKey);
        // The pointer is looked up as a plain address and dereferenced only once found. The key is
        // copied under the lock, so another thread may close the handle while this call goes on.
        if (!gOpenKeys.count(key)) fail(ERROR_INVALID_HANDLE);
        base = *key;
    }
    // Appended to the base path, so with an override to X, the subkey Y of HKEY_CLASSES_ROOT is
    // X\Y.
    base.path.insert(base.path.end(), below.begin(), below.end());
    return base;
}

bool isPredefined(HKEY hKey) {
    return hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE;
}

// The rights of an open key; a predefined key has them all.
REGSAM accessOf(HKEY hKey) {
    return isPredefined(hKey) ? KEY_ALL_ACCESS : resolve(hKey, nullptr, false).access;
}

// For calls that work on the handle's own key. Every needed right must be present. Resolving comes
// first, so a bare HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, which names no classes folder, fails
// with ERROR_FILE_NOT_FOUND.
OpenKey resolveWithAccess(HKEY hKey, REGSAM needed) {
    OpenKey key = resolve(hKey, nullptr, false);
    if ((accessOf(hKey) & needed) != needed) fail(ERROR_ACCESS_DENIED);
    return key;
}

RegistryLayer writeLayer(View view) {
    return view == View::Machine ? RegistryLayer::Machine : RegistryLayer::User;
}

// What a view shows of one key: the user's layer first, then the machine's.
class KeyView {
  public:
    // Reads only the layers the view covers and searches only those, so a tree that was not read
    // cannot make a key seem to exist. The order of the pushes sets the precedence: user, then
    // machine.
    explicit KeyView(const OpenKey& key) {
        if (key.view != View::Machine) user_ = readRegistryLayer(RegistryLayer::User);
        if (key.view != View::User) machine_ = readRegistryLayer(RegistryLayer::Machine);
        const RegistryKey* u = key.view != View::Machine ? user_.find(key.path) : nullptr;
        const RegistryKey* m = key.view != View::User ? machine_.find(key.path) : nullptr;
        if (u) layers_.push_back(u);
        if (m) layers_.push_back(m);
    }

    bool exists() const { return !layers_.empty(); }

    // The first layer holding the name wins, so a user's value hides the machine's value of the
    // same name. The pointer leads into this view's own trees and is good only while the view
    // lives.
    const NamedValue* value(std::string_view name) const {
        for (const RegistryKey* k : layers_)
            if (const NamedValue* v = k->value(name)) return v;
        return nullptr;
    }

    // Subkey names in the order of their folded names, each once.
    std::vector<std::string> subkeys() const {
        // The map both sorts and removes duplicates. try_emplace keeps the first entry, so if the
        // user's layer spells a key Foo and the machine's foo, the list has one entry, Foo.
        std::map<std::string, std::string> names;
        for (const RegistryKey* k : layers_)
            for (const auto& [folded, subkey] : k->subkeys) names.try_emplace(folded, subkey->name);
        std::vector<std::string> list;
        for (auto& [folded, name] : names) list.push_back(std::move(name));
        return list;
    }

    // Merged like the subkeys, but the results point into this view, which has to outlive them.
    std::vector<const NamedValue*> values() const {
        std::map<std::string, const NamedValue*> merged;
        for (const RegistryKey* k : layers_)
            for (const auto& [folded, named] : k->values) merged.try_emplace(folded, &named);
        std::vector<const NamedValue*> list;
        for (const auto& [folded, named] : merged) list.push_back(named);
        return list;
    }

  private:
    RegistryKey user_;
    RegistryKey machine_;
    // Points into user_ and machine_, holding no entry for a layer without the key.
    std::vector<const RegistryKey*> layers_;
};

// A handle can outlive its key, since another call or process may delete it; such a handle then
// gives ERROR_KEY_DELETED.
KeyView existingKey(const OpenKey& key) {
    KeyView view(key);
    if (!view.exists()) fail(ERROR_KEY_DELETED);
    return view;
}

// Whether the key exists in the layer a view does not write to.
bool inOtherLayer(const OpenKey& key) {
    // The User and Machine views write to the very layer they show, so only the merged view has
    // another one.
    if (key.view != View::Merged) return false;
    return readRegistryLayer(RegistryLayer::Machine).find(key.path) != nullptr;
}

// The key in the layer that writes go to, made there if the view shows it from
// the other layer; ERROR_KEY_DELETED if the view does not show it at all.
RegistryKey& writableKey(RegistryKey& tree, const OpenKey& key, bool& changed, bool otherHasIt) {
    if (RegistryKey* found = tree.find(key.path)) return *found;
    if (!otherHasIt) fail(ERROR_KEY_DELETED);
    bool created = false;
    changed = true;
    return tree.create(key.path, created);
}

// The handle is the address of a heap object that stays in gOpenKeys until RegCloseKey takes it
// out and deletes it.
HKEY newHandle(OpenKey key) {
    auto* open = new OpenKey(std::move(key));
    std::lock_guard<std::mutex> lock(gKeysMutex);
    gOpenKeys.insert(open);
    return reinterpret_cast<HKEY>(open);
}

std::u16string utf16(const std::string& text) {
    return qf::platform::utf16FromUtf8(text).value_or(std::u16string());
}

// Copies a name into a caller's buffer of *capacity characters, NUL included.
void copyName(const std::string& name, LPWSTR buffer, LPDWORD capacity) {
    const std::u16string units = utf16(name);
    // The capacity counts the NUL going in, but the length written back does not. "abc" needs a
    // capacity of 4 and reports 3; with 3 it fails and leaves the buffer and the count untouched.
    if (units.size() >= *capacity) fail(ERROR_MORE_DATA);
    std::copy(units.begin(), units.end(), buffer);
    buffer[units.size()] = 0;
    *capacity = static_cast<DWORD>(units.size());
}

// Copies data into a caller's buffer as RegQueryValueExW does: the size is
// always reported, the bytes only if they fit.
void copyData(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) fail(ERROR_INVALID_PARAMETER);
    if (type) *type = value.type;
    if (!size) return;
    const DWORD needed = static_cast<DWORD>(value.data.size());
    // Compared before *size is overwritten with the needed size. With 4 bytes of data and room for
    // 2, *size becomes 4, nothing is copied and the result is ERROR_MORE_DATA; with no buffer the
    // same size query succeeds.
    const bool fits = *size >= needed;
    *size = needed;
    if (!data) return;
    if (!fits) fail(ERROR_MORE_DATA);
    std::copy(value.data.begin(), value.data.end(), data);
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
    return guarded([&] {
        if (!phkResult) fail(ERROR_INVALID_PARAMETER);
        *phkResult = nullptr;
        if (dwOptions != REG_OPTION_NON_VOLATILE) fail(ERROR_INVALID_PARAMETER);
        OpenKey key = resolve(hKey, lpSubKey, true);
        // The right to create is asked for only when a subkey is named; an empty one just reopens
        // the same key.
        if (lpSubKey && *lpSubKey && !(accessOf(hKey) & KEY_CREATE_SUB_KEY)) fail(ERROR_ACCESS_DENIED);
        // A layer's root always exists: opening it takes no lock and writes nothing.
        bool existed = key.path.empty() || inOtherLayer(key);
        if (!key.path.empty()) {
            changeRegistryLayer(writeLayer(key.view), [&](RegistryKey& tree) {
                // Looked up before create, after which the key would always be found. A key that
                // only the machine's layer has is still made in the user's layer by a merged view,
                // yet is reported as an existing one.
                existed = existed || tree.find(key.path);
                bool created = false;
                tree.create(key.path, created);
                // The callback's result says whether the tree changed; for a key already there it
                // is false.
                return created;
            });
        }
        key.access = samDesired;
        if (lpdwDisposition) *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
        *phkResult = newHandle(std::move(key));
    });
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return guarded([&] {
        if (!phkResult) fail(ERROR_INVALID_PARAMETER);
        *phkResult = nullptr;
        OpenKey key = resolve(hKey, lpSubKey, false);
        // A key never found gives ERROR_FILE_NOT_FOUND here, unlike a key that vanished after its
        // handle was opened.
        if (!KeyView(key).exists()) fail(ERROR_FILE_NOT_FOUND);
        key.access = samDesired;
        *phkResult = newHandle(std::move(key));
    });
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Predefined keys are not in the set, so closing one does nothing and succeeds.
    if (isPredefined(hKey)) return ERROR_SUCCESS;
    auto* key = reinterpret_cast<OpenKey*>(hKey);
    {
        std::lock_guard<std::mutex> lock(gKeysMutex);
        // Erasing under the lock decides which caller owns the object: of two threads closing the
        // same handle, one gets the key to delete and the other ERROR_INVALID_HANDLE.
        if (!gOpenKeys.erase(key)) return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    return guarded([&] {
        const OpenKey key = resolveWithAccess(hKey, KEY_SET_VALUE);
        const std::string name = utf8Name(lpValueName, qf::platform::kMaxValueName);
        // A null pointer is accepted only with a size of zero, which stores a value without data.
        if (!lpData && cbData) fail(ERROR_INVALID_PARAMETER);
        RegistryValue value{dwType, std::vector<BYTE>(lpData, lpData + cbData)};
        // The machine's layer is consulted before the change starts, so the callback works only on
        // the tree it is given.
        const bool otherHasIt = inOtherLayer(key);
        changeRegistryLayer(writeLayer(key.view), [&](RegistryKey& tree) {
            bool changed = false;
            RegistryKey& target = writableKey(tree, key, changed, otherHasIt);
            const NamedValue* old = target.value(name);
            // Setting the same type and data again counts as no change.
            if (old && old->value == value) return changed;
            // The value is moved into the tree, so the callback is good for a single run.
            target.setValue(name, std::move(value));
            return true;
        });
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    return guarded([&] {
        const OpenKey key = resolveWithAccess(hKey, KEY_QUERY_VALUE);
        const std::string name = utf8Name(lpValueName, qf::platform::kMaxValueName);
        // The view is kept in a variable because found points into it until copyData is done.
        const KeyView view = existingKey(key);
        const NamedValue* found = view.value(name);
        if (!found) fail(ERROR_FILE_NOT_FOUND);
        copyData(found->value, lpType, lpData, lpcbData);
    });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return guarded([&] {
        if (!lpName || !lpcchName) fail(ERROR_INVALID_PARAMETER);
        const OpenKey key = resolveWithAccess(hKey, KEY_ENUMERATE_SUB_KEYS);
        // The list is built anew for each call, sorted by folded name, so an index is a position
        // in the present state. Deleting entry 0 makes the former entry 1 the new entry 0, which a
        // caller deleting while it enumerates has to allow for.
        const std::vector<std::string> names = existingKey(key).subkeys();
        if (dwIndex >= names.size()) fail(ERROR_NO_MORE_ITEMS);
        copyName(names[dwIndex], lpName, lpcchName);
        // Keys have no class and no recorded write time here.
        if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return guarded([&] {
        if (!lpValueName || !lpcchValueName) fail(ERROR_INVALID_PARAMETER);
        const OpenKey key = resolveWithAccess(hKey, KEY_QUERY_VALUE);
        const KeyView view = existingKey(key);
        const std::vector<const NamedValue*> values = view.values();
        if (dwIndex >= values.size()) fail(ERROR_NO_MORE_ITEMS);
        copyName(values[dwIndex]->name, lpValueName, lpcchValueName);
        copyData(values[dwIndex]->value, lpType, lpData, lpcbData);
    });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    return guarded([&] {
        if (!lpSubKey) fail(ERROR_INVALID_PARAMETER);
        const OpenKey key = resolve(hKey, lpSubKey, false);
        // An empty path is the root of the classes, which cannot be deleted, whether reached
        // through HKEY_CLASSES_ROOT or Software\Classes. An empty subkey of an ordinary handle
        // names that handle's own key.
        if (key.path.empty()) fail(ERROR_ACCESS_DENIED);
        changeRegistryLayer(writeLayer(key.view), [&](RegistryKey& tree) {
            const RegistryKey* found = tree.find(key.path);
            // Only the layer written to is searched: a key that a merged view shows solely from
            // the machine's layer is not found, and only subkeys in the written layer block the
            // deletion.
            if (!found) fail(ERROR_FILE_NOT_FOUND);
            if (!found->subkeys.empty()) fail(ERROR_ACCESS_DENIED);
            return tree.erase(key.path);
        });
    });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    return guarded([&] {
        const OpenKey key = resolve(hKey, lpSubKey, false);
        // Without a subkey the key itself stays and only its values and subkeys go, which is why
        // this form is allowed on the root.
        const bool contentsOnly = !lpSubKey || !*lpSubKey;
        if (!contentsOnly && key.path.empty()) fail(ERROR_ACCESS_DENIED);
        changeRegistryLayer(writeLayer(key.view), [&](RegistryKey& tree) {
            RegistryKey* found = tree.find(key.path);
            if (!found) {
                // A key the view shows from the other layer has nothing here to delete.
                if (contentsOnly && inOtherLayer(key)) return false;
                fail(ERROR_FILE_NOT_FOUND);
            }
            if (!contentsOnly) return tree.erase(key.path);
            // Worked out before the clearing, after which both lists would always be empty.
            const bool changed = !found->values.empty() || !found->subkeys.empty();
            found->values.clear();
            found->subkeys.clear();
            return changed;
        });
    });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return guarded([&] {
        const OpenKey key = resolveWithAccess(hKey, KEY_SET_VALUE);
        const std::string name = utf8Name(lpValueName, qf::platform::kMaxValueName);
        changeRegistryLayer(writeLayer(key.view), [&](RegistryKey& tree) {
            RegistryKey* found = tree.find(key.path);
            // Deletes from the written layer only. Through the merged view, a value held just by
            // the machine's layer gives ERROR_FILE_NOT_FOUND, and deleting the user's value can
            // bring the machine's value of that name back into sight.
            if (!found || !found->eraseValue(name)) fail(ERROR_FILE_NOT_FOUND);
            return true;
        });
    });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
    return guarded([&] {
        const OpenKey key = resolveWithAccess(hKey, KEY_QUERY_VALUE);
        const KeyView view = existingKey(key);
        const std::vector<std::string> subkeys = view.subkeys();
        const std::vector<const NamedValue*> values = view.values();
        // Name lengths are UTF-16 units without the NUL, so a buffer for the enumeration calls
        // needs one more; data lengths are bytes. All stay 0 for a key with no entries.
        DWORD longestSubkey = 0, longestName = 0, longestData = 0;
        for (const std::string& name : subkeys)
            longestSubkey = std::max(longestSubkey, static_cast<DWORD>(utf16(name).size()));
        for (const NamedValue* v : values) {
            longestName = std::max(longestName, static_cast<DWORD>(utf16(v->name).size()));
            longestData = std::max(longestData, static_cast<DWORD>(v->value.data.size()));
        }
        if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subkeys.size());
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = longestSubkey;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = static_cast<DWORD>(values.size());
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = longestName;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = longestData;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    });
}

LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey) {
    return guarded([&] {
        if (hKey != HKEY_CLASSES_ROOT) fail(ERROR_INVALID_HANDLE);
        std::optional<OpenKey> target;
        // Resolved before the lock is taken, because resolve may lock the same mutex. A null new
        // key leaves target empty, which removes the override.
        if (hNewHKey) target = resolve(hNewHKey, nullptr, false);
        std::lock_guard<std::mutex> lock(gKeysMutex);
        gClassesRootOverride = std::move(target);
    });
}

// The pointer leads into this thread's own string, so it has to be used or copied before the
// thread's next guarded registry call.
const char* QfRegistryProblem() {
    return tProblem.c_str();
}

DWORD QfGetRegistryFileA(HKEY hKey, LPSTR lpBuffer, DWORD nSize) {
    // The merged view has no single file, so HKEY_CLASSES_ROOT gives 0, as a failure does.
    if (hKey != HKEY_CURRENT_USER && hKey != HKEY_LOCAL_MACHINE) return 0;
    try {
        const std::string path = qf::platform::registryFilePath(
            hKey == HKEY_CURRENT_USER ? RegistryLayer::User : RegistryLayer::Machine);
        // For a path of 10 characters, a missing buffer or a size of 10 returns 11, the room
        // needed with the NUL; a size of 11 copies the path and returns 10. A result below nSize
        // thus means that the path was copied, provided it is not 0.
        if (!lpBuffer || path.size() >= nSize) return static_cast<DWORD>(path.size() + 1);
        std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    } catch (...) {
        return 0;
    }
}
