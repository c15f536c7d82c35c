// The IDirect3DDevice9 proxy forwards every call to Wine's real device: state set through one
// is read through the other, objects are made with the arguments given, and what is drawn
// through the proxy is in the real device's frame.
#include "config/settings.h"
#include "graphics/d3d9_test_support.h"
#include "graphics/direct3d9_api_wrapper.h"
#include "graphics/method_patch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// vs_1_1: dcl_position v0; mov oPos, v0
constexpr DWORD VERTEX_SHADER[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                   0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_1_1: mov r0, v0
constexpr DWORD PIXEL_SHADER[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};

// The offsets follow Vertex: four floats fill bytes 0 to 15, so the colour starts at 16. The end
// marker counts as an element, which is why the declaration test expects three.
constexpr D3DVERTEXELEMENT9 ELEMENTS[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END()};

// Field order and size must match both VERTEX_FORMAT and ELEMENTS, because the draws pass
// sizeof(Vertex), 20 bytes, as the stride and the device finds the colour by its position after
// the four floats.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
// XYZRHW marks positions as already in screen pixels, so transforms and lighting have no part in
// where the quad lands or what colour it gets.
constexpr DWORD VERTEX_FORMAT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// Edge in pixels of the viewport, the quad and the render target bound in place of the back
// buffer. Centre reads at SIZE / 2, so a change here moves the sampled pixel too.
constexpr UINT SIZE = 64;

// The four corners of the back buffer, in triangle-strip order.
std::array<Vertex, 4> Quad(D3DCOLOR colour) {
    // Corners go top left, top right, bottom left, bottom right. A strip makes triangles of 0-1-2
    // and 1-2-3 from them, which together cover the square. One colour on all four corners means
    // interpolation cannot change it.
    const float edge = static_cast<float>(SIZE);
    return {
        {{0, 0, 0, 1, colour}, {edge, 0, 0, 1, colour}, {0, edge, 0, 1, colour}, {edge, edge, 0, 1, colour}}};
}

// The raw memory of a value as a string, so that it can be appended to printed results and
// compared with them. Zero bytes are kept because the length is given. Padding is included too, so
// callers zero the value before the device fills it.
template <typename T>
std::string Bytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Compares bit patterns, not values: 0.0f and -0.0f count as different, and so would differing
// padding. The structures compared here start zeroed or have all their fields given.
template <typename T>
bool SameBytes(const T& one, const T& other) {
    return std::memcmp(&one, &other, sizeof one) == 0;
}

// One device for the whole suite: creating one costs seconds under Wine.
class DeviceForwarding : public testing::Test {
  protected:
    // Each step needs the one before it, and a failure simply returns. The back buffer is fetched
    // last, so it stays null if anything went wrong, and SetUp turns that into a failure of each
    // test.
    static void SetUpTestSuite() {
        window = std::make_unique<TestWindow>();
        IDirect3D9* created = Direct3DCreate9(D3D_SDK_VERSION);
        if (created == nullptr) return;
        direct3D = Adopt<IDirect3D9>(new Direct3D9APIWrapper(created, &settings));
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(window->handle());
        // The call goes through the wrapper, not through `created`, so that the device handed back
        // is the proxy under test. Mixed vertex processing lets tests switch between software and
        // hardware processing, which SetSoftwareVertexProcessing and ProcessVertices rely on.
        if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window->handle(),
                                          D3DCREATE_MIXED_VERTEXPROCESSING, &parameters, &proxy)))
            return;
        deviceReal = RealDeviceOf(proxy.Get());
        // Fetched from the real device, so that reading pixels does not depend on the proxy. Pixel
        // locks this surface, which works only if the present parameters ask for a lockable back
        // buffer.
        if (deviceReal) deviceReal->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    }
    static void TearDownTestSuite() {
        // Released in the reverse of the order of creation: the surface before its device, the
        // devices before the Direct3D object, and the window they present to last. Left to static
        // destruction, this would happen only at program exit.
        backBuffer.Reset();
        deviceReal.Reset();
        proxy.Reset();
        direct3D.Reset();
        window.reset();
    }

    void SetUp() override {
        // The back buffer is the last thing SetUpTestSuite obtains, so this one check covers the
        // whole chain. A fatal failure here makes GoogleTest skip the test body, which may
        // therefore use the devices without checking them.
        ASSERT_TRUE(backBuffer) << "no device";
        // Without this, a plain device returned by CreateDevice would pass the forwarding tests
        // trivially, since both sides would be the same object.
        ASSERT_TRUE(IsProxy(proxy.Get()));
        // A borrowed pointer, set again for each test because GoogleTest builds a new fixture
        // object every time. The static deviceReal holds the reference.
        real = deviceReal.Get();
    }

    // Fixed-function drawing of vertex colours over the whole back buffer, set on the real device.
    void PrepareToDraw() {
        // The device is shared by the suite, so shaders, textures, targets and viewports set by
        // earlier tests could still be in force. What the draws depend on is set here instead of
        // being assumed to have its default.
        const D3DVIEWPORT9 viewport{0, 0, SIZE, SIZE, 0.0f, 1.0f};
        real->SetViewport(&viewport);
        real->SetRenderTarget(0, backBuffer.Get());
        // With no depth surface bound, depth testing is switched off below and the clears in the
        // drawing test name only the colour target.
        real->SetDepthStencilSurface(nullptr);
        real->SetRenderState(D3DRS_LIGHTING, FALSE);
        real->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        real->SetRenderState(D3DRS_ZENABLE, FALSE);
        real->SetTexture(0, nullptr);
        // Stage 0 passes its first argument through unchanged, and that argument is the vertex
        // colour. The pixel therefore equals the colour given to Quad exactly, and the test can
        // compare without a tolerance.
        real->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        real->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // Null shaders select the fixed-function pipeline, which the texture stage settings above
        // need to have any effect.
        real->SetVertexShader(nullptr);
        real->SetPixelShader(nullptr);
        // Setting a vertex format also replaces a vertex declaration that an earlier test may have
        // left bound.
        real->SetFVF(VERTEX_FORMAT);
    }

    // The colour (without alpha) at (x, y) of a lockable surface.
    static D3DCOLOR Pixel(IDirect3DSurface9* surface, int x, int y) {
        // A failed lock gives 0xDEAD, which is none of the colours the tests expect, so the
        // failure shows up as a wrong pixel.
        D3DLOCKED_RECT locked{};
        if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return 0xDEAD;
        // Rows are Pitch bytes apart, which can be more than width * 4, so the row offset is
        // worked out in bytes before the cast. Four bytes a pixel limits this to 32-bit formats:
        // (5, 5) is at 5 * Pitch + 20.
        const D3DCOLOR colour = *reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(locked.pBits) +
                                                                   y * locked.Pitch + x * 4);
        surface->UnlockRect();
        // Alpha is dropped because X8R8G8B8 surfaces give its byte no meaning. Expected values are
        // written without it: 0xFF102030 is compared as 0x102030.
        return colour & 0xFFFFFF;
    }
    // Pixel (32, 32), well outside the corner rectangle that the drawing test clears separately.
    D3DCOLOR Centre() { return Pixel(backBuffer.Get(), SIZE / 2, SIZE / 2); }

    // The wrapper is given the address of this object. Being static, it stays in place for as long
    // as the suite's devices do.
    static inline Settings settings;
    static inline std::unique_ptr<TestWindow> window;
    static inline ComPtr<IDirect3D9> direct3D;
    static inline ComPtr<IDirect3DDevice9> proxy;
    static inline ComPtr<IDirect3DDevice9> deviceReal;
    // Null after a failed suite setup, which is what SetUp checks. It also serves to put the
    // render target back after a test binds another.
    static inline ComPtr<IDirect3DSurface9> backBuffer;
    // The real device behind `proxy`.
    IDirect3DDevice9* real = nullptr;
};

using Devices = std::function<void(IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt)>;

// Each case sets through one device and reads through the other, in both directions, with
// values that differ between the directions.
TEST_F(DeviceForwarding, StateSetThroughOneDeviceIsReadThroughTheOther) {
    // The salt is 0 when the proxy writes and 1 when the real device does. Both share one state,
    // so with equal values a setter that did nothing in the second direction would still read back
    // the first direction's value.
    const std::vector<std::pair<const char*, Devices>> cases = {
        {"render state",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             // Written as 0x123456 through the proxy, then as 0x123457 through the real device.
             EXPECT_EQ(writer->SetRenderState(D3DRS_AMBIENT, 0x123456 + salt), D3D_OK);
             DWORD value = 0;
             EXPECT_EQ(reader->GetRenderState(D3DRS_AMBIENT, &value), D3D_OK);
             EXPECT_EQ(value, 0x123456 + salt);
         }},
        {"transforms",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             D3DMATRIX matrix{}, identity{}, read{};
             // Sixteen different elements, so a transposed or partly copied matrix is noticed. For
             // i = 6 this sets m[1][2] to 6, or to 7 with salt 1.
             for (int i = 0; i < 16; ++i) matrix.m[i / 4][i % 4] = static_cast<float>(i + salt);
             for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
             EXPECT_EQ(writer->SetTransform(D3DTS_WORLD, &matrix), D3D_OK);
             EXPECT_EQ(reader->GetTransform(D3DTS_WORLD, &read), D3D_OK);
             EXPECT_TRUE(SameBytes(read, matrix));
             // The view starts as identity so that multiplying by the matrix gives the matrix
             // itself, exact to the bit with these small whole numbers. Without the reset, the
             // second direction would multiply onto the first one's result.
             reader->SetTransform(D3DTS_VIEW, &identity);
             EXPECT_EQ(writer->MultiplyTransform(D3DTS_VIEW, &matrix), D3D_OK);
             EXPECT_EQ(reader->GetTransform(D3DTS_VIEW, &read), D3D_OK);
             EXPECT_TRUE(SameBytes(read, matrix));
         }},
        {"viewport",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             // All six fields differ, so swapped members cannot go unnoticed. X is 1 in the first
             // direction and 2 in the second.
             const D3DVIEWPORT9 viewport{1 + salt, 2, 30, 40, 0.25f, 0.75f};
             D3DVIEWPORT9 read{};
             EXPECT_EQ(writer->SetViewport(&viewport), D3D_OK);
             EXPECT_EQ(reader->GetViewport(&read), D3D_OK);
             EXPECT_TRUE(SameBytes(read, viewport));
         }},
        {"material",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             D3DMATERIAL9 material{}, read{};
             material.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
             material.Power = 5.0f + static_cast<float>(salt);
             EXPECT_EQ(writer->SetMaterial(&material), D3D_OK);
             EXPECT_EQ(reader->GetMaterial(&read), D3D_OK);
             EXPECT_TRUE(SameBytes(read, material));
         }},
        {"light",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             D3DLIGHT9 light{}, read{};
             light.Type = D3DLIGHT_POINT;
             light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
             light.Position = {1.0f, 2.0f, 3.0f};
             // The range carries the salt, 10 or 11. Fields not set here stay zero from the
             // initialiser, which the byte comparison relies on.
             light.Range = 10.0f + static_cast<float>(salt);
             light.Attenuation0 = 1.0f;
             EXPECT_EQ(writer->SetLight(3, &light), D3D_OK);
             EXPECT_EQ(reader->GetLight(3, &read), D3D_OK);
             EXPECT_TRUE(SameBytes(read, light));
             WINBOOL enabled = FALSE;
             EXPECT_EQ(writer->LightEnable(3, TRUE), D3D_OK);
             EXPECT_EQ(reader->GetLightEnable(3, &enabled), D3D_OK);
             // Checked against FALSE and not TRUE, because any nonzero value means enabled and the
             // device need not answer with 1.
             EXPECT_NE(enabled, FALSE);
             // Disabling tests the other value and also leaves light 3 off for whatever runs next.
             EXPECT_EQ(writer->LightEnable(3, FALSE), D3D_OK);
             EXPECT_EQ(reader->GetLightEnable(3, &enabled), D3D_OK);
             EXPECT_EQ(enabled, FALSE);
         }},
        {"clip plane",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             const float plane[4] = {1.0f, 2.0f, 3.0f, 4.0f + static_cast<float>(salt)};
             float read[4] = {};
             EXPECT_EQ(writer->SetClipPlane(1, plane), D3D_OK);
             EXPECT_EQ(reader->GetClipPlane(1, read), D3D_OK);
             EXPECT_EQ(std::memcmp(read, plane, sizeof plane), 0);
         }},
        {"texture stage and sampler states",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             // These are enumerators, so the salt chooses between two valid operations instead of
             // being added to one.
             const DWORD operation = salt == 0 ? D3DTOP_ADD : D3DTOP_SUBTRACT;
             DWORD value = 0;
             // Stage 7 is the last of the eight texture stages. The sampler below uses another
             // index, so the two kinds of state are not tested on the same slot.
             EXPECT_EQ(writer->SetTextureStageState(7, D3DTSS_COLOROP, operation), D3D_OK);
             EXPECT_EQ(reader->GetTextureStageState(7, D3DTSS_COLOROP, &value), D3D_OK);
             EXPECT_EQ(value, operation);
             EXPECT_EQ(writer->SetSamplerState(2, D3DSAMP_MAXANISOTROPY, 5 + salt), D3D_OK);
             EXPECT_EQ(reader->GetSamplerState(2, D3DSAMP_MAXANISOTROPY, &value), D3D_OK);
             EXPECT_EQ(value, 5 + salt);
         }},
        {"scissor rectangle",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             // The bottom edge is 60, then 59. The cast keeps the subtraction signed, since RECT
             // holds LONG values and the salt is unsigned.
             const RECT rect{3, 4, 50, 60 - static_cast<LONG>(salt)};
             RECT read{};
             EXPECT_EQ(writer->SetScissorRect(&rect), D3D_OK);
             EXPECT_EQ(reader->GetScissorRect(&read), D3D_OK);
             EXPECT_TRUE(EqualRect(&read, &rect));
         }},
        {"vertex format and stream frequency",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             const DWORD format = salt == 0 ? D3DFVF_XYZ | D3DFVF_DIFFUSE : D3DFVF_XYZ | D3DFVF_NORMAL;
             DWORD value = 0;
             EXPECT_EQ(writer->SetFVF(format), D3D_OK);
             EXPECT_EQ(reader->GetFVF(&value), D3D_OK);
             EXPECT_EQ(value, format);
             UINT divider = 0;
             // Instance data is not allowed on stream 0, hence stream 1. The flag is combined with
             // a divider of 1, then 2, and has to come back together with it.
             EXPECT_EQ(writer->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | (1 + salt)), D3D_OK);
             EXPECT_EQ(reader->GetStreamSourceFreq(1, &divider), D3D_OK);
             EXPECT_EQ(divider, D3DSTREAMSOURCE_INSTANCEDATA | (1 + salt));
             // A divider of 1 is the default. Left as instance data, the setting would carry over
             // into later draws on the shared device.
             writer->SetStreamSourceFreq(1, 1);
         }},
        {"shader constants",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             float floats[8], readFloats[8] = {};
             int ints[4], readInts[4] = {};
             // The second value follows the salt: FALSE in the first direction, TRUE in the
             // second.
             WINBOOL bools[2] = {TRUE, static_cast<WINBOOL>(salt)}, readBools[2] = {};
             // Halves show whether a value was passed through an integer: floats[3] is 3.5, then
             // 4.5. The integers below are 0, 3, 6, 9 and then -1, 2, 5, 8, so negative values are
             // covered too.
             for (int i = 0; i < 8; ++i) floats[i] = static_cast<float>(i) + 0.5f + static_cast<float>(salt);
             for (int i = 0; i < 4; ++i) ints[i] = i * 3 - static_cast<int>(salt);
             // Counts are in registers, not in elements. A float or integer register holds four
             // values, so 2 means all eight floats and 1 means all four integers, while a boolean
             // register holds a single value.
             EXPECT_EQ(writer->SetVertexShaderConstantF(5, floats, 2), D3D_OK);
             EXPECT_EQ(reader->GetVertexShaderConstantF(5, readFloats, 2), D3D_OK);
             EXPECT_EQ(std::memcmp(readFloats, floats, sizeof floats), 0);
             EXPECT_EQ(writer->SetVertexShaderConstantI(2, ints, 1), D3D_OK);
             EXPECT_EQ(reader->GetVertexShaderConstantI(2, readInts, 1), D3D_OK);
             EXPECT_EQ(std::memcmp(readInts, ints, sizeof ints), 0);
             EXPECT_EQ(writer->SetVertexShaderConstantB(3, bools, 2), D3D_OK);
             EXPECT_EQ(reader->GetVertexShaderConstantB(3, readBools, 2), D3D_OK);
             EXPECT_EQ(std::memcmp(readBools, bools, sizeof bools), 0);
             // The pixel shader half gets different values in different registers. If the proxy
             // sent pixel constants to the vertex shader calls or the reverse, the values read
             // back would not match: 0.5 becomes -0.5 and 3 becomes 10.
             for (float& value : floats) value *= -1.0f;
             for (int& value : ints) value += 7;
             bools[0] = FALSE;
             EXPECT_EQ(writer->SetPixelShaderConstantF(1, floats, 2), D3D_OK);
             EXPECT_EQ(reader->GetPixelShaderConstantF(1, readFloats, 2), D3D_OK);
             EXPECT_EQ(std::memcmp(readFloats, floats, sizeof floats), 0);
             EXPECT_EQ(writer->SetPixelShaderConstantI(3, ints, 1), D3D_OK);
             EXPECT_EQ(reader->GetPixelShaderConstantI(3, readInts, 1), D3D_OK);
             EXPECT_EQ(std::memcmp(readInts, ints, sizeof ints), 0);
             EXPECT_EQ(writer->SetPixelShaderConstantB(4, bools, 2), D3D_OK);
             EXPECT_EQ(reader->GetPixelShaderConstantB(4, readBools, 2), D3D_OK);
             EXPECT_EQ(std::memcmp(readBools, bools, sizeof bools), 0);
         }},
        {"software vertex processing",
         [](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             // The proxy turns it on and the real device then turns it off, so the case ends with
             // software processing disabled.
             EXPECT_EQ(writer->SetSoftwareVertexProcessing(salt == 0), D3D_OK);
             EXPECT_EQ(reader->GetSoftwareVertexProcessing() != FALSE, salt == 0);
         }},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        {
            // The inner block ends this trace before the second direction starts. Otherwise a
            // failure there would be reported with both directions.
            SCOPED_TRACE("set through the proxy");
            check(proxy.Get(), real, 0);
        }
        SCOPED_TRACE("set through the real device");
        check(real, proxy.Get(), 1);
    }
}

// Objects are created through the proxy, bound through one device and fetched through the other,
// and the pointers must be equal. That holds only if the proxy hands out the real device's objects
// unwrapped and passes them on as they are.
TEST_F(DeviceForwarding, BoundObjectsAreTheRealDevicesOwn) {
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DVertexBuffer9> vertices;
    ComPtr<IDirect3DIndexBuffer9> indices;
    ComPtr<IDirect3DVertexDeclaration9> declaration;
    ComPtr<IDirect3DVertexShader9> vertexShader;
    ComPtr<IDirect3DPixelShader9> pixelShader;
    ComPtr<IDirect3DSurface9> target, depth;
    // Created once, outside the cases, and captured by reference, so both directions bind the same
    // objects. The assertions are fatal because the cases would otherwise bind null and compare
    // null with null.
    ASSERT_EQ(proxy->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(proxy->CreateVertexBuffer(96, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    ASSERT_EQ(proxy->CreateIndexBuffer(48, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    ASSERT_EQ(proxy->CreateVertexDeclaration(ELEMENTS, &declaration), D3D_OK);
    ASSERT_EQ(proxy->CreateVertexShader(VERTEX_SHADER, &vertexShader), D3D_OK);
    ASSERT_EQ(proxy->CreatePixelShader(PIXEL_SHADER, &pixelShader), D3D_OK);
    ASSERT_EQ(proxy->CreateRenderTarget(SIZE, SIZE, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                        nullptr),
              D3D_OK);
    // The same size as the render target, since a depth surface must be at least as large as the
    // target it is used with.
    ASSERT_EQ(proxy->CreateDepthStencilSurface(SIZE, SIZE, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                               &depth, nullptr),
              D3D_OK);

    const std::vector<std::pair<const char*, Devices>> cases = {
        {"texture",
         [&](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             ComPtr<IDirect3DBaseTexture9> bound;
             // Stage 1 in the first direction and stage 2 in the second, so a fixed stage index in
             // the proxy would be caught.
             EXPECT_EQ(writer->SetTexture(1 + salt, texture.Get()), D3D_OK);
             EXPECT_EQ(reader->GetTexture(1 + salt, &bound), D3D_OK);
             EXPECT_EQ(bound.Get(), texture.Get());
             // Unbinding makes the device drop its own reference, so the texture can go away when
             // the test ends.
             writer->SetTexture(1 + salt, nullptr);
         }},
        {"stream source and indices",
         [&](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD salt) {
             ComPtr<IDirect3DVertexBuffer9> bound;
             UINT offset = 0, stride = 0;
             // The offset is 12, then 16, and never equals the stride of 24, so the two numbers
             // cannot be exchanged without failing. The reference that GetStreamSource adds is
             // released by `bound`.
             EXPECT_EQ(writer->SetStreamSource(2, vertices.Get(), 12 + salt * 4, 24), D3D_OK);
             EXPECT_EQ(reader->GetStreamSource(2, &bound, &offset, &stride), D3D_OK);
             EXPECT_EQ(bound.Get(), vertices.Get());
             EXPECT_EQ(offset, 12 + salt * 4);
             EXPECT_EQ(stride, 24u);
             writer->SetStreamSource(2, nullptr, 0, 0);
             ComPtr<IDirect3DIndexBuffer9> boundIndices;
             EXPECT_EQ(writer->SetIndices(indices.Get()), D3D_OK);
             EXPECT_EQ(reader->GetIndices(&boundIndices), D3D_OK);
             EXPECT_EQ(boundIndices.Get(), indices.Get());
             writer->SetIndices(nullptr);
         }},
        {"vertex declaration and shaders",
         [&](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD) {
             ComPtr<IDirect3DVertexDeclaration9> boundDeclaration;
             ComPtr<IDirect3DVertexShader9> boundVertexShader;
             ComPtr<IDirect3DPixelShader9> boundPixelShader;
             EXPECT_EQ(writer->SetVertexDeclaration(declaration.Get()), D3D_OK);
             EXPECT_EQ(reader->GetVertexDeclaration(&boundDeclaration), D3D_OK);
             EXPECT_EQ(boundDeclaration.Get(), declaration.Get());
             EXPECT_EQ(writer->SetVertexShader(vertexShader.Get()), D3D_OK);
             EXPECT_EQ(reader->GetVertexShader(&boundVertexShader), D3D_OK);
             EXPECT_EQ(boundVertexShader.Get(), vertexShader.Get());
             EXPECT_EQ(writer->SetPixelShader(pixelShader.Get()), D3D_OK);
             EXPECT_EQ(reader->GetPixelShader(&boundPixelShader), D3D_OK);
             EXPECT_EQ(boundPixelShader.Get(), pixelShader.Get());
             // The shaders are unbound but the declaration stays. PrepareToDraw replaces it by
             // setting a vertex format.
             writer->SetVertexShader(nullptr);
             writer->SetPixelShader(nullptr);
         }},
        {"render target and depth stencil",
         [&](IDirect3DDevice9* writer, IDirect3DDevice9* reader, DWORD) {
             ComPtr<IDirect3DSurface9> boundTarget, boundDepth;
             EXPECT_EQ(writer->SetRenderTarget(0, target.Get()), D3D_OK);
             EXPECT_EQ(reader->GetRenderTarget(0, &boundTarget), D3D_OK);
             EXPECT_EQ(boundTarget.Get(), target.Get());
             EXPECT_EQ(writer->SetDepthStencilSurface(depth.Get()), D3D_OK);
             EXPECT_EQ(reader->GetDepthStencilSurface(&boundDepth), D3D_OK);
             EXPECT_EQ(boundDepth.Get(), depth.Get());
             // Render target 0 cannot be set to null, so the back buffer is put back instead. The
             // depth surface can simply be removed.
             writer->SetRenderTarget(0, backBuffer.Get());
             writer->SetDepthStencilSurface(nullptr);
         }},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        check(proxy.Get(), real, 0);
        check(real, proxy.Get(), 1);
    }
}

// Each object is created through the proxy and then asked for its own description. Sizes, formats
// and pools vary between calls, so exchanged arguments or hard-coded values show up.
TEST_F(DeviceForwarding, ObjectsAreMadeWithTheArgumentsGiven) {
    ComPtr<IDirect3DTexture9> texture;
    D3DSURFACE_DESC surface{};
    ASSERT_EQ(proxy->CreateTexture(16, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->GetLevelDesc(0, &surface);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(surface.Width, 16u);
    EXPECT_EQ(surface.Height, 8u);
    EXPECT_EQ(surface.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(surface.Pool, D3DPOOL_MANAGED);

    ComPtr<IDirect3DVolumeTexture9> volume;
    D3DVOLUME_DESC volumeDesc{};
    // Width 4, height 8 and depth 2 are all different, so any exchange among the three dimensions
    // is noticed.
    ASSERT_EQ(proxy->CreateVolumeTexture(4, 8, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr),
              D3D_OK);
    volume->GetLevelDesc(0, &volumeDesc);
    EXPECT_EQ(volumeDesc.Width, 4u);
    EXPECT_EQ(volumeDesc.Height, 8u);
    EXPECT_EQ(volumeDesc.Depth, 2u);

    ComPtr<IDirect3DCubeTexture9> cube;
    ASSERT_EQ(proxy->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &cube, nullptr), D3D_OK);
    // The description is reused from the 2D texture. Width, format and pool expected here all
    // differ from what it held, so a call that left it untouched would fail the checks.
    cube->GetLevelDesc(0, &surface);
    EXPECT_EQ(surface.Width, 8u);
    EXPECT_EQ(surface.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(surface.Pool, D3DPOOL_SYSTEMMEM);

    ComPtr<IDirect3DVertexBuffer9> vertices;
    D3DVERTEXBUFFER_DESC vertexDesc{};
    ASSERT_EQ(
        proxy->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, VERTEX_FORMAT, D3DPOOL_MANAGED, &vertices, nullptr),
        D3D_OK);
    vertices->GetDesc(&vertexDesc);
    EXPECT_EQ(vertexDesc.Size, 96u);
    EXPECT_EQ(vertexDesc.Usage, static_cast<DWORD>(D3DUSAGE_WRITEONLY));
    EXPECT_EQ(vertexDesc.FVF, VERTEX_FORMAT);

    ComPtr<IDirect3DIndexBuffer9> indices;
    D3DINDEXBUFFER_DESC indexDesc{};
    // 32-bit indices in system memory, unlike the vertex buffer above, which is in the managed
    // pool.
    ASSERT_EQ(proxy->CreateIndexBuffer(48, 0, D3DFMT_INDEX32, D3DPOOL_SYSTEMMEM, &indices, nullptr), D3D_OK);
    indices->GetDesc(&indexDesc);
    EXPECT_EQ(indexDesc.Size, 48u);
    EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(indexDesc.Pool, D3DPOOL_SYSTEMMEM);

    ComPtr<IDirect3DSurface9> target, depth, plain;
    ASSERT_EQ(
        proxy->CreateRenderTarget(32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr),
        D3D_OK);
    target->GetDesc(&surface);
    EXPECT_EQ(surface.Width, 32u);
    EXPECT_EQ(surface.Height, 16u);
    // No usage was passed: the runtime sets this flag itself for surfaces made as render targets,
    // as it does the depth flag below. It shows that the matching creation call was made.
    EXPECT_EQ(surface.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(proxy->CreateDepthStencilSurface(24, 12, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                               nullptr),
              D3D_OK);
    depth->GetDesc(&surface);
    EXPECT_EQ(surface.Width, 24u);
    EXPECT_EQ(surface.Format, D3DFMT_D24S8);
    EXPECT_EQ(surface.Usage, static_cast<DWORD>(D3DUSAGE_DEPTHSTENCIL));
    ASSERT_EQ(proxy->CreateOffscreenPlainSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
              D3D_OK);
    plain->GetDesc(&surface);
    EXPECT_EQ(surface.Height, 4u);
    EXPECT_EQ(surface.Pool, D3DPOOL_SYSTEMMEM);

    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window->handle());
    // Only the width is changed, so reading 40 back from the swap chain shows that these
    // parameters were the ones used.
    parameters.BackBufferWidth = 40;
    ComPtr<IDirect3DSwapChain9> swapChain;
    ASSERT_EQ(proxy->CreateAdditionalSwapChain(&parameters, &swapChain), D3D_OK);
    D3DPRESENT_PARAMETERS made{};
    swapChain->GetPresentParameters(&made);
    EXPECT_EQ(made.BackBufferWidth, 40u);
    EXPECT_EQ(proxy->GetNumberOfSwapChains(), 1u); // additional swap chains are not counted
    ComPtr<IDirect3DSwapChain9> implicit;
    // Index 0 is the chain created with the device, so it must not be the additional one made
    // above.
    EXPECT_EQ(proxy->GetSwapChain(0, &implicit), D3D_OK);
    EXPECT_NE(implicit.Get(), swapChain.Get());

    ComPtr<IDirect3DQuery9> query;
    ASSERT_EQ(proxy->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    EXPECT_EQ(query->GetType(), D3DQUERYTYPE_EVENT);

    ComPtr<IDirect3DVertexDeclaration9> declaration;
    UINT elementCount = 0;
    ASSERT_EQ(proxy->CreateVertexDeclaration(ELEMENTS, &declaration), D3D_OK);
    // A null array asks only for the number of elements: position, colour and the end marker make
    // 3.
    declaration->GetDeclaration(nullptr, &elementCount);
    EXPECT_EQ(elementCount, 3u);

    ComPtr<IDirect3DVertexShader9> vertexShader;
    ComPtr<IDirect3DPixelShader9> pixelShader;
    UINT size = 0;
    ASSERT_EQ(proxy->CreateVertexShader(VERTEX_SHADER, &vertexShader), D3D_OK);
    // A null buffer asks only for the size in bytes. Eight tokens make 32 for the vertex shader
    // and five make 20 for the pixel shader, so both token streams arrived up to their end token.
    vertexShader->GetFunction(nullptr, &size);
    EXPECT_EQ(size, sizeof VERTEX_SHADER);
    ASSERT_EQ(proxy->CreatePixelShader(PIXEL_SHADER, &pixelShader), D3D_OK);
    pixelShader->GetFunction(nullptr, &size);
    EXPECT_EQ(size, sizeof PIXEL_SHADER);

    // A state block made, or recorded, through the proxy restores what it holds.
    DWORD ambient = 0;
    ComPtr<IDirect3DStateBlock9> made1, recorded;
    // Three values keep the outcomes apart. The first block captures 0x111111 on creation, the
    // second records 0x222222, and 0x333333 is in force before either is applied, so an Apply that
    // does nothing cannot pass.
    real->SetRenderState(D3DRS_AMBIENT, 0x111111);
    ASSERT_EQ(proxy->CreateStateBlock(D3DSBT_ALL, &made1), D3D_OK);
    // Between Begin and End, set calls go into the block being recorded. The ambient colour is set
    // through the proxy here so that the recording covers the proxy's own set call.
    ASSERT_EQ(proxy->BeginStateBlock(), D3D_OK);
    proxy->SetRenderState(D3DRS_AMBIENT, 0x222222);
    ASSERT_EQ(proxy->EndStateBlock(&recorded), D3D_OK);
    real->SetRenderState(D3DRS_AMBIENT, 0x333333);
    made1->Apply();
    real->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0x111111u);
    recorded->Apply();
    real->GetRenderState(D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0x222222u);
}

TEST_F(DeviceForwarding, DrawingThroughTheProxyIsInTheFrame) {
    PrepareToDraw();
    // The target is cleared without a rectangle first, to give the next clear a known background.
    EXPECT_EQ(proxy->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Centre(), 0x102030u);
    // Covers pixels 4 to 11 in both directions. (5, 5) takes the new colour while the centre at
    // (32, 32) keeps the old one, which shows that the rectangle and its count were passed on.
    const D3DRECT corner{4, 4, 12, 12};
    EXPECT_EQ(proxy->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(backBuffer.Get(), 5, 5), 0x405060u);
    EXPECT_EQ(Centre(), 0x102030u);

    ComPtr<IDirect3DVertexBuffer9> vertices;
    ComPtr<IDirect3DIndexBuffer9> indices;
    // The same two triangles as the strip, written as a list: 0-1-2 and 2-1-3 share the diagonal
    // between corners 1 and 2.
    const WORD triangles[] = {0, 1, 2, 2, 1, 3};
    // The buffers come from the real device, so only the draw calls themselves depend on the proxy
    // in this part.
    ASSERT_EQ(
        real->CreateVertexBuffer(sizeof(Vertex) * 4, 0, VERTEX_FORMAT, D3DPOOL_MANAGED, &vertices, nullptr),
        D3D_OK);
    ASSERT_EQ(
        real->CreateIndexBuffer(sizeof triangles, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
        D3D_OK);
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer.
    indices->Lock(0, 0, &data, 0);
    std::memcpy(data, triangles, sizeof triangles);
    indices->Unlock();
    // Rewrites all four vertices, so each buffer draw can have its own colour. It uses the outer
    // `data` pointer, valid only between Lock and Unlock.
    const auto fill = [&](D3DCOLOR colour) {
        const auto quad = Quad(colour);
        vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, quad.data(), sizeof quad);
        vertices->Unlock();
    };

    // Each entry pairs the pixel expected afterwards with a draw covering the back buffer. Nothing
    // is cleared between draws, so the colours must differ: a draw with no effect leaves the
    // previous colour and fails.
    const std::vector<std::pair<D3DCOLOR, std::function<HRESULT()>>> draws = {
        {0x0000FF,
         [&] {
             const auto quad = Quad(0xFF0000FF);
             return proxy->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex));
         }},
        {0x00FF00,
         [&] {
             const auto quad = Quad(0xFF00FF00);
             // The arguments after the primitive type are the lowest vertex index, the number of
             // vertices and the number of triangles. The indices are read straight from the array
             // above, not from a bound buffer.
             return proxy->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, triangles, D3DFMT_INDEX16,
                                                  quad.data(), sizeof(Vertex));
         }},
        {0xFF0000,
         [&] {
             fill(0xFFFF0000);
             real->SetStreamSource(0, vertices.Get(), 0, sizeof(Vertex));
             return proxy->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
         }},
        {0x808000,
         [&] {
             fill(0xFF808000);
             // The UP draws leave no stream source and no indices behind.
             real->SetStreamSource(0, vertices.Get(), 0, sizeof(Vertex));
             real->SetIndices(indices.Get());
             // Base vertex 0, lowest index 0, four vertices, first index 0, two triangles.
             return proxy->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
         }},
    };
    for (const auto& [colour, draw] : draws) {
        SCOPED_TRACE(colour);
        // Draw calls are valid only between BeginScene and EndScene, so a failure to open the
        // scene stops the test at once.
        ASSERT_EQ(proxy->BeginScene(), D3D_OK);
        EXPECT_EQ(draw(), D3D_OK);
        ASSERT_EQ(proxy->EndScene(), D3D_OK);
        EXPECT_EQ(Centre(), colour);
    }
    // Presented last, because what the back buffer holds afterwards depends on the swap effect and
    // could not be compared.
    EXPECT_EQ(proxy->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceForwarding, SurfaceCopiesThroughTheProxyReachTheirTargets) {
    ComPtr<IDirect3DSurface9> target, readBack, source;
    // The target is not lockable, so its pixels are read through `readBack`. GetRenderTargetData
    // needs a system-memory surface of the same size and format, which is why the two descriptions
    // agree.
    ASSERT_EQ(
        real->CreateRenderTarget(32, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
        D3D_OK);
    ASSERT_EQ(
        real->CreateOffscreenPlainSurface(32, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr),
        D3D_OK);
    ASSERT_EQ(real->CreateOffscreenPlainSurface(32, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr),
              D3D_OK);

    const RECT corner{0, 0, 4, 4};
    // The whole surface is filled first and the corner over it. (1, 1) is inside the 4 by 4 corner
    // and (20, 10) outside, so the two reads tell whether the rectangle was respected.
    ASSERT_EQ(proxy->ColorFill(target.Get(), nullptr, 0xFF010203), D3D_OK);
    ASSERT_EQ(proxy->ColorFill(target.Get(), &corner, 0xFF0A0B0C), D3D_OK);
    ASSERT_EQ(proxy->GetRenderTargetData(target.Get(), readBack.Get()), D3D_OK);
    EXPECT_EQ(Pixel(readBack.Get(), 1, 1), 0x0A0B0Cu);
    EXPECT_EQ(Pixel(readBack.Get(), 20, 10), 0x010203u);

    // The filled corner stretched over the whole back buffer.
    ASSERT_EQ(proxy->StretchRect(target.Get(), &corner, backBuffer.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(Centre(), 0x0A0B0Cu);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y) {
        // Rows are stepped in bytes by the pitch, since a row in memory can be longer than 32
        // pixels.
        auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 32; ++x) row[x] = 0xFF445566;
    }
    source->UnlockRect();
    const POINT at{8, 4};
    const RECT part{0, 0, 2, 2};
    // UpdateSurface copies from system memory to the default pool. The 2 by 2 part lands on x 8 to
    // 9 and y 4 to 5, so (9, 5) is its last pixel and (10, 6), just past it, must keep the earlier
    // fill.
    ASSERT_EQ(proxy->UpdateSurface(source.Get(), &part, target.Get(), &at), D3D_OK);
    // Read back through the real device, so that the result depends on the proxy only for the copy
    // being tested.
    ASSERT_EQ(real->GetRenderTargetData(target.Get(), readBack.Get()), D3D_OK);
    EXPECT_EQ(Pixel(readBack.Get(), 9, 5), 0x445566u);
    EXPECT_EQ(Pixel(readBack.Get(), 10, 6), 0x010203u);

    ComPtr<IDirect3DTexture9> systemTexture, targetTexture;
    ComPtr<IDirect3DSurface9> systemLevel, targetLevel;
    ASSERT_EQ(real->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &systemTexture, nullptr),
              D3D_OK);
    // Made a render target so that ColorFill can prepare it and GetRenderTargetData can read it
    // back.
    ASSERT_EQ(real->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                  &targetTexture, nullptr),
              D3D_OK);
    systemTexture->GetSurfaceLevel(0, &systemLevel);
    targetTexture->GetSurfaceLevel(0, &targetLevel);
    // Black gives the target a known colour other than the one to be copied, so a missing update
    // can be seen.
    ASSERT_EQ(real->ColorFill(targetLevel.Get(), nullptr, 0xFF000000), D3D_OK);
    ASSERT_EQ(systemTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<D3DCOLOR*>(locked.pBits) = 0xFF778899;
    systemTexture->UnlockRect(0);
    ASSERT_EQ(proxy->UpdateTexture(systemTexture.Get(), targetTexture.Get()), D3D_OK);
    // This reads back into the same system texture that supplied the pixel. If UpdateTexture had
    // done nothing, the black from the target would overwrite 0x778899 and the check would fail,
    // so the old contents cannot pass for a copy.
    ASSERT_EQ(real->GetRenderTargetData(targetLevel.Get(), systemLevel.Get()), D3D_OK);
    EXPECT_EQ(Pixel(systemLevel.Get(), 0, 0), 0x778899u);
}

// What reaches the real device's SetGammaRamp (Wine's, rerouted in its method table while
// the test runs): a windowed device on this display keeps no ramp to read back.
struct GammaCall {
    // The count tells a call that never arrived from one that was forwarded twice, and the other
    // fields hold the arguments of the latest call.
    int calls = 0;
    UINT swapChain = 0;
    DWORD flags = 0;
    D3DGAMMARAMP ramp{};
};
// Global because the replacement method is a plain function with no room for a context pointer.
// The test clears it before use.
GammaCall gammaCall;
using SetGammaRampMethod = void(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, DWORD, const D3DGAMMARAMP*);
// Has to be filled in before anything calls the patched slot, because RecordSetGammaRamp calls
// through it without a check.
SetGammaRampMethod realSetGammaRamp = nullptr;

// Stands in for a COM method, so the device is an explicit first parameter, and the calling
// convention and argument list must match the slot it replaces. It records the call and then
// passes it on, so the device still behaves as before.
void STDMETHODCALLTYPE RecordSetGammaRamp(IDirect3DDevice9* device, UINT swapChain, DWORD flags,
                                          const D3DGAMMARAMP* ramp) {
    ++gammaCall.calls;
    gammaCall.swapChain = swapChain;
    gammaCall.flags = flags;
    // Copied, not kept as a pointer, so the comparison made after the call does not depend on the
    // caller's storage.
    if (ramp != nullptr) gammaCall.ramp = *ramp;
    realSetGammaRamp(device, swapChain, flags, ramp);
}

// A ramp set through the proxy reaches the real device as given: one that differs from the
// ramp in force, so a call that does nothing or passes another ramp cannot pass.
TEST_F(DeviceForwarding, GammaRampReachesTheRealDevice) {
    // Position in the IDirect3DDevice9 method table, counted from 0 at QueryInterface. It is fixed
    // by the interface, and another number would replace a method with a different signature.
    constexpr int SET_GAMMA_RAMP_SLOT = 21;
    D3DGAMMARAMP current{};
    // Kept for two uses: to show that the new ramp differs, and to put the old one back at the
    // end.
    real->GetGammaRamp(0, &current);
    D3DGAMMARAMP darker{};
    for (int i = 0; i < 256; ++i) {
        // A different slope for each channel, so exchanged channels are noticed. The largest
        // value, 255 * 220 = 56100, still fits in a WORD.
        darker.red[i] = static_cast<WORD>(i * 200);
        darker.green[i] = static_cast<WORD>(i * 210);
        darker.blue[i] = static_cast<WORD>(i * 220);
    }
    ASSERT_FALSE(SameBytes(darker, current));

    gammaCall = {};
    {
        // The block limits the patch to the proxy's call. The ramp is put back after it ends, so
        // that second call does not reach the recorder and the expected count stays at 1.
        const MethodPatch patch(real, SET_GAMMA_RAMP_SLOT, reinterpret_cast<void*>(&RecordSetGammaRamp));
        realSetGammaRamp = patch.Original<SetGammaRampMethod>();
        proxy->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &darker);
    }
    real->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &current);

    EXPECT_EQ(gammaCall.calls, 1);
    EXPECT_EQ(gammaCall.swapChain, 0u);
    EXPECT_EQ(gammaCall.flags, static_cast<DWORD>(D3DSGR_NO_CALIBRATION));
    EXPECT_TRUE(SameBytes(gammaCall.ramp, darker));
}

// What the device reports, and what it answers to calls it does not support here, is the
// same through the proxy as from the real device.
TEST_F(DeviceForwarding, QueriesAnswerAsTheRealDevice) {
    // Arguments for the calls below, made once on the real device so that both runs of an entry
    // get the same objects.
    ComPtr<IDirect3DSurface9> small, cursor;
    ComPtr<IDirect3DVertexBuffer9> destination;
    real->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr);
    real->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &cursor, nullptr);
    real->CreateVertexBuffer(sizeof(Vertex) * 4, D3DUSAGE_SOFTWAREPROCESSING, VERTEX_FORMAT,
                             D3DPOOL_SYSTEMMEM, &destination, nullptr);

    using Call = std::function<std::string(IDirect3DDevice9*)>;
    // Turns result codes, counts and floats alike into text, so that entries with different return
    // types fit one signature.
    const auto text = [](auto value) { return std::to_string(value); };
    // Each entry performs its calls on the device it is given and joins the results into one
    // string. Failure codes are compared like any other result, so an entry need not succeed, only
    // answer alike.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"TestCooperativeLevel", [&](IDirect3DDevice9* d) { return text(d->TestCooperativeLevel()); }},
        {"GetAvailableTextureMem", [&](IDirect3DDevice9* d) { return text(d->GetAvailableTextureMem()); }},
        {"EvictManagedResources", [&](IDirect3DDevice9* d) { return text(d->EvictManagedResources()); }},
        // The Direct3D object and swap chains handed out are proxies through the proxy
        // (Direct3D9Proxy and SwapChainProxy tests): only their results compare.
        {"GetDirect3D",
         [&](IDirect3DDevice9* d) {
             ComPtr<IDirect3D9> direct3D;
             return text(d->GetDirect3D(&direct3D));
         }},
        {"GetDeviceCaps",
         [&](IDirect3DDevice9* d) {
             D3DCAPS9 caps{};
             return text(d->GetDeviceCaps(&caps)) + Bytes(caps);
         }},
        {"GetDisplayMode",
         [&](IDirect3DDevice9* d) {
             D3DDISPLAYMODE mode{};
             // The second request names swap chain 3, which the device does not have, so the error
             // answer is compared as well.
             return text(d->GetDisplayMode(0, &mode)) + Bytes(mode) + text(d->GetDisplayMode(3, &mode));
         }},
        {"GetCreationParameters",
         [&](IDirect3DDevice9* d) {
             D3DDEVICE_CREATION_PARAMETERS parameters{};
             return text(d->GetCreationParameters(&parameters)) + Bytes(parameters);
         }},
        {"GetSwapChain and GetBackBuffer",
         [&](IDirect3DDevice9* d) {
             ComPtr<IDirect3DSwapChain9> swapChain;
             ComPtr<IDirect3DSurface9> surface;
             std::string out = text(d->GetSwapChain(0, &swapChain));
             out += text(d->GetSwapChain(1, &swapChain)) + text(d->GetNumberOfSwapChains());
             out += text(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface));
             // The buffer's address is part of the answer: unlike the swap chain, it must be the
             // very same object through the proxy and from the real device.
             out += text(reinterpret_cast<uintptr_t>(surface.Get())) +
                    text(d->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface));
             return out;
         }},
        {"GetRasterStatus",
         [&](IDirect3DDevice9* d) {
             D3DRASTER_STATUS status{};
             // Only the result codes are compared. The scan line in the status moves on between
             // the two runs and would make them differ.
             return text(d->GetRasterStatus(0, &status)) + text(d->GetRasterStatus(2, &status));
         }},
        {"SetDialogBoxMode",
         [&](IDirect3DDevice9* d) {
             return text(d->SetDialogBoxMode(TRUE)) + text(d->SetDialogBoxMode(FALSE));
         }},
        {"GetGammaRamp",
         [&](IDirect3DDevice9* d) {
             D3DGAMMARAMP ramp{};
             d->GetGammaRamp(0, &ramp);
             return Bytes(ramp);
         }},
        {"GetFrontBufferData",
         [&](IDirect3DDevice9* d) { return text(d->GetFrontBufferData(0, small.Get())); }},
        {"cursor",
         [&](IDirect3DDevice9* d) {
             // Returns nothing, so it adds nothing to the compared text.
             d->SetCursorPosition(10, 10, 0);
             return text(d->SetCursorProperties(1, 2, cursor.Get())) +
                    text(d->SetCursorProperties(0, 0, small.Get())) + text(d->ShowCursor(FALSE));
         }},
        {"clip status",
         [&](IDirect3DDevice9* d) {
             const D3DCLIPSTATUS9 status{1, 2};
             D3DCLIPSTATUS9 read{};
             return text(d->SetClipStatus(&status)) + text(d->GetClipStatus(&read)) + Bytes(read);
         }},
        {"ValidateDevice",
         [&](IDirect3DDevice9* d) {
             DWORD passes = 0;
             // The slash keeps neighbouring numbers apart. Without it, 1 followed by 23 would read
             // the same as 12 followed by 3.
             return text(d->ValidateDevice(&passes)) + "/" + text(passes);
         }},
        {"palettes",
         [&](IDirect3DDevice9* d) {
             PALETTEENTRY entries[256] = {};
             UINT current = 0;
             return text(d->SetPaletteEntries(2, entries)) + text(d->GetPaletteEntries(2, entries)) +
                    text(d->SetCurrentTexturePalette(2)) + text(d->GetCurrentTexturePalette(&current));
         }},
        {"NPatchMode",
         [&](IDirect3DDevice9* d) { return text(d->SetNPatchMode(2.5f)) + "/" + text(d->GetNPatchMode()); }},
        {"patches",
         [&](IDirect3DDevice9* d) {
             // A rectangle patch takes four segment counts and a triangle patch three, so one
             // array serves both.
             const float segments[4] = {2, 2, 2, 2};
             D3DRECTPATCH_INFO rect{};
             D3DTRIPATCH_INFO triangle{};
             return text(d->DrawRectPatch(1, segments, &rect)) +
                    text(d->DrawTriPatch(2, segments, &triangle)) + text(d->DeletePatch(1));
         }},
        {"ProcessVertices",
         [&](IDirect3DDevice9* d) {
             // On a mixed device ProcessVertices needs software processing, so it is turned on
             // through the device being asked. The buffer holds four vertices: the first call
             // covers all of them, the second starts at 2 and covers two. Only result codes are
             // compared.
             d->SetSoftwareVertexProcessing(TRUE);
             return text(d->ProcessVertices(0, 0, 4, destination.Get(), nullptr, 0)) +
                    text(d->ProcessVertices(2, 0, 2, destination.Get(), nullptr, D3DPV_DONOTCOPYDATA));
         }},
    };
    // Both runs act on the same underlying device, one after the other, so an entry must give the
    // same answer twice in a row. One that reports a value changed by its own first run would fail
    // even with correct forwarding.
    for (const auto& [name, call] : calls) EXPECT_EQ(call(proxy.Get()), call(real)) << name;
}

} // namespace
