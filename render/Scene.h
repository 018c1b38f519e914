// Scene records: what the pattern engine hands to the renderer.
//
// Coordinates are pixels of the working image (x right, y down, larger z is
// nearer); a vertex lands on image column x + offX and row y + offY. Colours
// are floats 0..1 unless noted. The renderer only reads these records, except
// that __ConvertText may convert a texture's pixels in place.
#ifndef TESSERLACE_RENDER_SCENE_H
#define TESSERLACE_RENDER_SCENE_H

#include <cstddef>
#include <cstdint>

// One vertex.
struct __Point3ds {
  float x, y, z;
  uint8_t hasUV;  // 1 when u, v are valid
  float u, v;     // 0..1 spans the map once; values outside repeat it
  uint8_t hasNormal;
  float nx, ny, nz;  // not necessarily unit length
};

// One triangle: three indices into the vertex array.
struct __Triangle3ds {
  int32_t a, b, c;
  int16_t tag;        // not interpreted; the patch mode copies it into sub-triangles
  uint16_t material;  // at or above the material count: the built-in default material
};

// Description of one map inside a material.
struct bitmap3ds {
  char name[16];   // the engine writes "Bump" for the bump map
  float strength;  // 0..1; the bump map's strength is a gain
  float uScale, vScale;
  float uOffset, vOffset;
};

// Slots of material3ds::maps (the renderer reads these four).
enum : size_t {
  kMapTexture = 0,
  kMapTexture2 = 1,
  kMapOpacity = 2,
  kMapBump = 3,
  kMapReflection = 7,
  kMapSlots = 8,
};

// One material.
struct material3ds {
  char name[20];  // the engine writes "Material#0"
  float ambient[3];
  float diffuse[3];   // base colour, R G B
  float specular[3];  // highlight colour
  float shininess;    // the Phong exponent is shininess * 100
  float shineStrength;
  float transparency;  // stored negated: -1 transparent, 0 opaque
  float selfIllum;     // share of the diffuse colour independent of the light angle
  bitmap3ds maps[kMapSlots];
};

// Slots of the __Texture array: four entries per material, entry material * 4 + slot.
enum : size_t {
  kTexTexture = 0,
  kTexOpacity = 1,
  kTexBump = 2,
  kTexReflection = 3,
  kTexPerMaterial = 4,
};

// The pixels of one map: blue, green, red, alpha samples, 8-bit, or 16-bit
// (0..32768) when converted. The engine owns the memory; it must come from
// malloc when __ConvertText may be called on it.
struct __Texture {
  uint8_t present;  // 0: the slot is skipped
  int32_t width, height;
  uint8_t* pixels;
  uint8_t converted;  // 1: 16-bit samples
};

// One point light (no attenuation, no ambient term).
struct light3ds {
  char name[12];  // the engine writes "LightOne" and "Light#2"
  float x, y, z;
  float r, g, b;
  float multiplier;
};

// Glass settings of one material.
struct GlassProp {
  uint8_t enabled;
  float refraction;    // refraction coefficient
  float displacement;  // displacement distance in pixels
  float aberration;    // percent
};

// Renderer-internal records that are part of the shader's signature.
struct __Point {
  float x, y, z;
};

// The previously visited pixel of the same scanline (for footprint averaging).
struct __PrevInfo {
  __Point normal;
  uint8_t valid;  // 0: there is no previous pixel
  float x, y;     // scene coordinates (without the offsets)
  float u, v;
};

// One edge of a triangle being filled: local vertex indices and a flag byte.
struct __Rebro {
  uint8_t from, to;
  uint8_t flag;
};

// A screen triangle of the utility routines: indices into a __Point array.
struct __Triangle {
  int32_t a, b, c;
};

#endif
