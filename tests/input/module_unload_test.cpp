// The real module loaded into this process: while it is loaded DirectInput8Create hands out
// its proxies, and once it is unloaded the function is byte for byte as it was.

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <dinput.h>

#include <array>
#include <cstring>

namespace {

HMODULE MethodsModule(void* object) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(*static_cast<void**>(object)), &module);
    return module;
}

HMODULE CreatorOfNewObject() {
    IUnknown* object = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8A,
                                  reinterpret_cast<void**>(&object), nullptr)))
        return nullptr;
    const HMODULE module = MethodsModule(object);
    object->Release();
    return module;
}

TEST(ModuleUnload, DirectInput8CreateIsAsBeforeOnceTheModuleIsGone) {
    const HMODULE dinput = GetModuleHandleW(L"dinput8.dll");
    ASSERT_NE(dinput, nullptr);
    // Compared around the entry, so a patch placed just before it counts too.
    const auto* code = reinterpret_cast<const BYTE*>(GetProcAddress(dinput, "DirectInput8Create")) - 16;
    std::array<BYTE, 64> before;
    std::memcpy(before.data(), code, before.size());
    EXPECT_EQ(CreatorOfNewObject(), dinput);

    const HMODULE module = LoadLibraryW(FromHostPath(VANTOR_DLL).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(std::memcmp(before.data(), code, before.size()), 0);
    EXPECT_EQ(CreatorOfNewObject(), module);

    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(std::memcmp(before.data(), code, before.size()), 0);
    EXPECT_EQ(CreatorOfNewObject(), dinput);
}

} // namespace
