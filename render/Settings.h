// Renderer settings and shared renderer state.
//
// Everything the renderer keeps between calls lives here (defined in
// Settings.cpp): the settings behind the __Set.../__Get... accessors, the
// sample scale MAXVAL, the default light, the z-buffer, the replaceable
// per-pixel shader and the scratch buffers of one __RasterScene call.
// One render at a time: the settings are process-wide and have no locks; a
// render may split its rows into bands drawn on several threads, each with
// its own row band and dirty box (thread-local), all reading the settings.
#ifndef TESSERLACE_RENDER_SETTINGS_H
#define TESSERLACE_RENDER_SETTINGS_H

#include <cstddef>
#include <cstdint>

#include "host/ImageGlobals.h"  // _Deep, _rowbytes
#include "render/Scene.h"

// The per-pixel shader: returns the opacity, writes red, green, blue in
// sample units (0..MAXVAL). See RenderOnePixelRel (render/Shader.h).
using RenderOnePixelFn = float (*)(float offX, float offY, uint8_t* layer, uint8_t* source, float x, float y,
                                   float z, __Triangle3ds* triangle, material3ds* materials, int materialCount,
                                   float& red, float& green, float& blue, __Point* normal, uint8_t hasUV, float u,
                                   float v, __Texture* textures, int lightCount, light3ds* lights,
                                   __PrevInfo* previous, GlassProp* glass, float a, float b, float c, float d);

// Draw modes.
enum : uint8_t {
  kModeRoughLines = 0,
  kModeLines = 1,
  kModeWire = 2,
  kModeFlat = 3,
  kModePhong2 = 6,
  kModePhong2Patch = 8,
  kModeBezier = 9,
  kModeSilhouette = 10,
};

// ---- settings ----
extern uint8_t _DrawMode;
extern uint8_t _Quality;
extern uint8_t _UseMultyRefract;
extern uint8_t _DubleSide;
extern uint8_t _UsePhong2;
extern uint8_t _DrawBackFaces;
extern uint8_t _DrawBackFaces1;  // 1 while the back pass runs
extern uint8_t _UseGlass;
extern uint8_t _UseReflection;
extern uint8_t _UseCustomMats;
extern uint8_t _UsePersp;
extern float _WireSize;
extern float _Persp_Val, _Persp_Far, _Persp_x, _Persp_y;

extern float LightVal, LightDig, LightAmbient;
extern float LightDir[3];
extern float LightPlace[3];

// ---- shared state ----
extern int32_t MAXVAL;  // 255, or 32768 for 16-bit samples
extern light3ds* LightDef;
extern int32_t Zwidth;   // size of the current render target
extern int32_t Zheight;
extern RenderOnePixelFn RenderOnePixel;
extern const float add_angle[4];

// ---- scratch buffers of one __RasterScene call ----
extern uint8_t* byteRESULT;   // the destination of the call
extern uint8_t* byteGLASS;    // what glass refracts from
extern float* ZBuffGLASS;     // depth of the glass last seen through each pixel
// The box (inclusive) of byteBORDER pixels written since it was last all
// zero; kept only while byteBORDER is "clean", i.e. zero outside that box.
// Thread-locals read for every pixel: in the initial-exec model they cost a
// register-relative load, not a call, also inside the plug-in. (The
// sanitizers' run-times take the general model.) Only for variables of
// external linkage: the linker here gives one of internal linkage in the
// plug-in the offset of the first thread-local, another's memory.
#if defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TESSERLACE_TLS __attribute__((tls_model("initial-exec")))
#else
#define TESSERLACE_TLS
#endif
struct DirtyBox {
  int x0, y0, x1, y1;
  bool Empty() const { return x0 > x1; }
  void Reset() { x0 = y0 = 1 << 30, x1 = y1 = -(1 << 30); }
  void Add(int x, int y) {
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
};
extern thread_local TESSERLACE_TLS DirtyBox borderDirty;  // one per drawing thread

// Rows y0 <= y < y1 that this thread draws: all of them, or one band of a
// render split across threads (see render/Bands.h).
struct RowBand {
  int32_t y0, y1;
};
extern thread_local TESSERLACE_TLS RowBand drawBand;
// The first row and one past the last row this thread draws, inside the target.
inline int32_t DrawTop() { return drawBand.y0 > 0 ? drawBand.y0 : 0; }
inline int32_t DrawBottom() { return drawBand.y1 < Zheight ? drawBand.y1 : Zheight; }

// The per-pixel layers a thread draws through, one set per thread: where a
// render is drawn in bands, a band's rows may lie in a window of its
// drawing thread's own (see render/Bands.h), and only rows of drawBand are
// read or written there.
extern thread_local TESSERLACE_TLS float* ZBuff;         // the z-buffer of the current render (null: none)
extern thread_local TESSERLACE_TLS uint8_t* byteBORDER;   // one triangle before it is merged
extern thread_local TESSERLACE_TLS uint8_t* byteCOMPARE;  // colour and coverage of the last partial edge pixel
extern thread_local TESSERLACE_TLS uint8_t* byteBACK;     // colour that lay under that edge pixel
extern uint8_t _BorderClean;  // 1: byteBORDER started zeroed and every write goes into borderDirty
extern uint8_t _UseLocalZBuff;
extern uint8_t _UseLocalLight;

// ---- accessors ----
void __SetDrawMode(uint8_t v);
uint8_t __GetDrawMode();
void __SetQuality(uint8_t v);  // stores 1 for any non-zero value
uint8_t __GetQuality();
void __SetUseMultyRefract(uint8_t v);
uint8_t __GetUseMultyRefract();
void __SetDubleSide(uint8_t v);
uint8_t __GetDubleSide();
void __SetUsePhong2(uint8_t v);
uint8_t __GetUsePhong2();
void __SetDrawBackFaces(uint8_t v);
uint8_t __GetDrawBackFaces();
uint8_t __GetDrawBackFaces1();
void __SetUseGlass(uint8_t v);
uint8_t __GetUseGlass();
void __SetUseReflection(uint8_t v);
uint8_t __GetUseReflection();
void __SetUseCustomMats(uint8_t v);
uint8_t __GetUseCustomMats();
void __SetUsePersp(uint8_t v);
uint8_t __GetUsePersp();
void __SetDeep(uint8_t v);
uint8_t __GetDeep();

void __SetLightDef(light3ds* light);  // the caller keeps ownership

// Installs a caller's z-buffer (kept by its owner; the renderer never frees
// it). A null pointer or a non-positive size uninstalls.
void __SetZBuff(float* buffer, int width, int height);
// The installed z-buffer and its own size.
void __GetZBuff(float*& buffer, int& width, int& height);

void __SetNewRenderOnePixel(RenderOnePixelFn shader);
void __SetDefRenderOnePixel();

// Puts every setting and all shared state back to its load-time value
// (for tests; the renderer itself never calls it).
void __ResetRenderSettings();

#endif
