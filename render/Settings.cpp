/*
 * Holds the renderer's global state: the drawing options, lights, sample range and buffer pointers
 * that the sampling and filling code reads directly on each pixel. The setters and getters are
 * thin access to these globals, and nearly all store the value unchecked. Settings are shared by
 * all threads without locking, so they have to stay put while a render runs; the thread_local
 * entries give each thread its own band, z-buffer and layers. Pointers are kept but never freed
 * here.
 */
#include "render/Settings.h"

#include "render/Shader.h"

uint8_t _DrawMode = kModePhong2;
uint8_t _Quality = 1;
uint8_t _UseMultyRefract = 1;
uint8_t _DubleSide = 0;
uint8_t _UsePhong2 = 0;
uint8_t _DrawBackFaces = 0;
uint8_t _DrawBackFaces1 = 0;
uint8_t _UseGlass = 0;
uint8_t _UseReflection = 0;
uint8_t _UseCustomMats = 1;
uint8_t _UsePersp = 0;
float _WireSize = 1.0f;
float _Persp_Val = 0.0f, _Persp_Far = 1000.0f, _Persp_x = 0.0f, _Persp_y = 0.0f;

float LightVal = 100.0f, LightDig = 5.0f, LightAmbient = 0.1f;
float LightDir[3] = {-0.2f, -0.3f, 0.5f};
float LightPlace[3] = {200.0f, 100.0f, 1000.0f};

int32_t MAXVAL = 255;
light3ds* LightDef = nullptr;
int32_t Zwidth = 0;
int32_t Zheight = 0;
RenderOnePixelFn RenderOnePixel = RenderOnePixelRel;
const float add_angle[4] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};

uint8_t* byteRESULT = nullptr;
uint8_t* byteGLASS = nullptr;
float* ZBuffGLASS = nullptr;
uint8_t _UseLocalZBuff = 0;
uint8_t _UseLocalLight = 0;
// Starts inverted, with minimums above maximums, so the box is empty until something is drawn.
thread_local TESSERLACE_TLS DirtyBox borderDirty = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
thread_local TESSERLACE_TLS RowBand drawBand = {0, 1 << 30};
thread_local TESSERLACE_TLS float* ZBuff = nullptr;
thread_local TESSERLACE_TLS uint8_t* byteBORDER = nullptr;
thread_local TESSERLACE_TLS uint8_t* byteCOMPARE = nullptr;
thread_local TESSERLACE_TLS uint8_t* byteBACK = nullptr;
uint8_t _BorderClean = 0;

namespace {
// The caller's z-buffer with its own size, apart from the render target's.
float* gInstalledZ = nullptr;
int gInstalledZW = 0;
int gInstalledZH = 0;
}  // namespace

void __SetDrawMode(uint8_t v) { _DrawMode = v; }
uint8_t __GetDrawMode() { return _DrawMode; }
// Folds any nonzero value to 1, since readers test both for 0 and for exactly 1: a stored 2 would
// miss the three-channel sampling and the border layer alike.
void __SetQuality(uint8_t v) { _Quality = v ? 1 : 0; }
uint8_t __GetQuality() { return _Quality; }
void __SetUseMultyRefract(uint8_t v) { _UseMultyRefract = v; }
uint8_t __GetUseMultyRefract() { return _UseMultyRefract; }
void __SetDubleSide(uint8_t v) { _DubleSide = v; }
uint8_t __GetDubleSide() { return _DubleSide; }
void __SetUsePhong2(uint8_t v) { _UsePhong2 = v; }
uint8_t __GetUsePhong2() { return _UsePhong2; }
void __SetDrawBackFaces(uint8_t v) { _DrawBackFaces = v; }
uint8_t __GetDrawBackFaces() { return _DrawBackFaces; }
uint8_t __GetDrawBackFaces1() { return _DrawBackFaces1; }
void __SetUseGlass(uint8_t v) { _UseGlass = v; }
uint8_t __GetUseGlass() { return _UseGlass; }
void __SetUseReflection(uint8_t v) { _UseReflection = v; }
uint8_t __GetUseReflection() { return _UseReflection; }
void __SetUseCustomMats(uint8_t v) { _UseCustomMats = v; }
uint8_t __GetUseCustomMats() { return _UseCustomMats; }
void __SetUsePersp(uint8_t v) { _UsePersp = v; }
uint8_t __GetUsePersp() { return _UsePersp; }
// Leaves MAXVAL alone, though samples are divided by it, so the two have to be kept in step
// elsewhere.
void __SetDeep(uint8_t v) { _Deep = v; }
uint8_t __GetDeep() { return _Deep; }

void __SetLightDef(light3ds* light) { LightDef = light; }

// All or nothing: a null buffer or a size of 640 by 0 uninstalls, and __GetZBuff then gives null,
// 0, 0. ZBuff and Zwidth are not touched.
void __SetZBuff(float* buffer, int width, int height) {
  if (buffer && width > 0 && height > 0) {
    gInstalledZ = buffer;
    gInstalledZW = width;
    gInstalledZH = height;
  } else {
    gInstalledZ = nullptr;
    gInstalledZW = 0;
    gInstalledZH = 0;
  }
}

void __GetZBuff(float*& buffer, int& width, int& height) {
  buffer = gInstalledZ;
  width = gInstalledZW;
  height = gInstalledZH;
}

// Null selects the built-in shader, because ShadePixel calls the pointer without a check.
void __SetNewRenderOnePixel(RenderOnePixelFn shader) { RenderOnePixel = shader ? shader : RenderOnePixelRel; }
void __SetDefRenderOnePixel() { RenderOnePixel = RenderOnePixelRel; }

// Repeats the initial values above by hand, so a changed default belongs in both places. ZBuff and
// borderDirty are reset for the calling thread only; drawBand and the byte layers keep their
// values.
void __ResetRenderSettings() {
  _DrawMode = kModePhong2;
  _Quality = 1;
  _UseMultyRefract = 1;
  _DubleSide = 0;
  _UsePhong2 = 0;
  _DrawBackFaces = 0;
  _DrawBackFaces1 = 0;
  _UseGlass = 0;
  _UseReflection = 0;
  _UseCustomMats = 1;
  _UsePersp = 0;
  _Deep = 0;
  _WireSize = 1.0f;
  _Persp_Val = 0.0f;
  _Persp_Far = 1000.0f;
  _Persp_x = _Persp_y = 0.0f;
  LightVal = 100.0f;
  LightDig = 5.0f;
  LightAmbient = 0.1f;
  LightDir[0] = -0.2f, LightDir[1] = -0.3f, LightDir[2] = 0.5f;
  LightPlace[0] = 200.0f, LightPlace[1] = 100.0f, LightPlace[2] = 1000.0f;
  MAXVAL = 255;
  LightDef = nullptr;
  ZBuff = nullptr;
  Zwidth = Zheight = 0;
  RenderOnePixel = RenderOnePixelRel;
  gInstalledZ = nullptr;
  gInstalledZW = gInstalledZH = 0;
  _UseLocalZBuff = _UseLocalLight = 0;
  borderDirty.Reset();
  _BorderClean = 0;
}
