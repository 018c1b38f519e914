// The renderer beside Mesa's llvmpipe on the same triangles, timed in one run.
//
// Both draw render_bench's 100 000-triangle scene (BenchScene.h: the same
// positions, normals and texture coordinates, the same bump map, source
// image, material and two lights) at 2000 x 1500, the renderer at quality 1
// (anti-aliased edges and border) with bump and glass, llvmpipe through EGL
// (surfaceless, OpenGL ES 3) into an offscreen framebuffer with 4x
// multisampling (its edge anti-aliasing), resolved at the end.
//
// llvmpipe's fragment shader does the renderer's per-pixel work as nearly
// as GLSL allows: the normal interpolated and normalised; the bump map's
// footprint since the pixel to the left (the renderer's previous pixel;
// here uv - dFdx(uv)) read as its grid of up to 10 x 10 points with the
// centre, right and lower texel of each (up to 300 reads), or three texels
// for a small footprint; glass refracting the source image per channel with
// the renderer's displacements and aberration, its footprint (from the
// previous pixel's normal, normal - dFdx(normal)) read as a grid of up to
// 5 x 5 points a channel (75 reads) with the off-image fallback and the
// coverage share, or the four-point weighted sample for a small one; two
// point lights with the diffuse term, self-illumination and the highlight
// pow(base, exponent). Not reproduced: the renderer's exact rounding and
// pixel-centre rules, its edge-band coverage and seam merge (multisampling
// stands in), the per-triangle border layer. The images are alike, not
// equal (--out writes both).
//
// --shader mipmap takes the bump's three sums and each glass channel from
// one trilinear mipmapped lookup over the same footprint instead (OpenGL's
// own way; about a tenth of the reads): the lighter shader a GL program
// would more likely use, for a second figure.
//
// --quality 0 draws the renderer's preview quality (no edge anti-aliasing
// nor border) against the same llvmpipe draw.
//
// Each run's CPU time (every thread of the process, user and system) is
// printed too: a renderer that wins only through its threads loses on a
// busy machine.
//
// --renderer-only draws only the renderer's runs, without OpenGL (for
// profiling it alone).
//
// Usage: llvmpipe_bench [--runs N] [--samples N] [--triangles N] [--quality 0|1]
//                       [--shader footprint|mipmap] [--out DIR] [--renderer-only]
// The renderer runs on TESSERLACE_THREADS threads (8 unless set), llvmpipe
// on LP_NUM_THREADS (8 unless set). The runs alternate, so that a change of
// the machine's load reaches both; medians and minimums are printed, and the
// ratio of the medians.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "tools/render_bench/BenchScene.h"

namespace {

using bench::kH;
using bench::kW;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The process's CPU seconds so far, all its threads.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall and CPU seconds of one timed run.
struct Timed {
  double wall, cpu;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "llvmpipe_bench: %s\n", what);
  std::exit(1);
}

const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform vec2 uOff;
uniform vec2 uSize;
out vec3 vPos;
out vec3 vNormal;
out vec2 vUV;
void main() {
  vPos = aPos;
  vNormal = aNormal;
  vUV = aUV;
  vec2 image = aPos.xy + uOff;  // image column and row
  gl_Position = vec4(image.x / uSize.x * 2.0 - 1.0, 1.0 - image.y / uSize.y * 2.0, aPos.z / 200.0, 1.0);
}
)";

// The fragment shader: the uniforms and helpers, one of two ways of taking
// the bump and the glass, and the lights.
const char* kFragmentHead = R"(#version 300 es
precision highp float;
precision highp int;
in vec3 vPos;
in vec3 vNormal;
in vec2 vUV;
uniform highp sampler2D uBump;
uniform highp sampler2D uSource;
uniform vec2 uOff;
uniform vec2 uSize;
uniform vec3 uDiffuse;
uniform vec3 uSpecular;
uniform float uExponent;
uniform float uShine;
uniform float uSelf;
uniform float uBumpStrength;
uniform vec3 uLightPos[2];
uniform vec3 uLightColor[2];
uniform float uLightMul[2];
uniform float uRefraction;
uniform vec3 uDisplace;
out vec4 fragColor;

float BumpSum(ivec2 t) {
  vec3 s = texelFetch(uBump, t, 0).rgb * 255.0;
  return s.r + s.g + s.b;
}

vec2 MapCoords(vec2 uv, vec2 size) {
  vec2 f = uv * (size - 1.0);
  f = f - floor(f / size) * size;
  return min(f, size - 1.0);
}

float Source(ivec2 p, int ch) { return texelFetch(uSource, p, 0)[ch] * 255.0; }
)";

// The renderer's own way: footprint grids read texel by texel.
const char* kFragmentFootprint = R"(
// The bump's centre, right and lower sums over the footprint since the pixel to the left.
vec3 BumpSums() {
  vec2 bsize = vec2(textureSize(uBump, 0));
  ivec2 isize = ivec2(bsize);
  vec2 f = MapCoords(vUV, bsize), p = MapCoords(vUV - dFdx(vUV), bsize);
  vec2 d = f - p;
  ivec2 ad = abs(ivec2(d));
  float c = 0.0, r = 0.0, l = 0.0;
  if (ad.x + ad.y > 2) {
    int nu = min(10, ad.x + 1), nv = min(10, ad.y + 1);
    int su = max(1, ad.x), sv = max(1, ad.y);
    for (int j = 0; j < nv; ++j) {
      int y = clamp(int(p.y + float(j) * d.y / float(nv)), 0, isize.y - 1);
      int below = y + sv < isize.y ? y + sv : 0;
      for (int i = 0; i < nu; ++i) {
        int x = clamp(int(p.x + float(i) * d.x / float(nu)), 0, isize.x - 1);
        int right = x + su < isize.x ? x + su : 0;
        c += BumpSum(ivec2(x, y));
        r += BumpSum(ivec2(right, y));
        l += BumpSum(ivec2(x, below));
      }
    }
    return vec3(c, r, l) / float(nu * nv);
  }
  ivec2 t = ivec2(f);
  ivec2 t1 = min(t + 1, isize - 1);
  return vec3(BumpSum(t), BumpSum(ivec2(t1.x, t.y)), BumpSum(ivec2(t.x, t1.y)));
}

// Glass: each channel refracts the source at its own displacement, over its
// footprint since the pixel to the left when the red one is large.
void Glass(vec3 N, inout vec3 diffuse, inout float opacity) {
  vec2 X = vec2(gl_FragCoord.x, uSize.y - gl_FragCoord.y) - 0.5;  // the image pixel
  vec3 P = normalize(vNormal - dFdx(vNormal));                     // the previous pixel's normal
  float E = -uRefraction * N.z - (uRefraction * (N.z - 1.0) + 1.0);
  ivec2 own = ivec2(X);
  ivec2 isz = ivec2(uSize);
  vec2 d0 = (X - vec2(1.0, 0.0) + uDisplace[0] * E * P.xy) - (X + uDisplace[0] * E * N.xy);
  if (abs(int(d0.x)) + abs(int(d0.y)) > 2) {
    float share = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
      vec2 sp = X + uDisplace[ch] * E * N.xy;
      vec2 dd = (X - vec2(1.0, 0.0) + uDisplace[ch] * E * P.xy) - sp;
      int nx = min(5, abs(int(dd.x)) + 1), ny = min(5, abs(int(dd.y)) + 1);
      float sum = 0.0;
      int count = 0;
      for (int j = 0; j < ny; ++j) {
        int py = int(sp.y + float(j) * dd.y / float(ny));
        if (py < 1 || py >= isz.y) py = own.y;
        for (int i = 0; i < nx; ++i) {
          int px = int(sp.x + float(i) * dd.x / float(nx));
          if (px < 0 || px >= isz.x) px = own.x;
          if (px >= 0 && px < isz.x && py >= 0 && py < isz.y) {
            sum += Source(ivec2(px, py), ch);
            ++count;
          }
        }
      }
      diffuse[ch] = clamp(diffuse[ch] - 0.5 + sum / (255.0 * float(nx * ny)), 0.0, 1.0);
      share += float(count) / float(nx * ny);
    }
    opacity = min(opacity, share / 3.0);
    return;
  }
  for (int ch = 0; ch < 3; ++ch) {
    vec2 sp = X + uDisplace[ch] * E * N.xy;
    ivec2 i0 = ivec2(sp);
    if (i0.x < 0 || i0.x >= isz.x) i0.x = own.x;
    if (i0.y < 0 || i0.y >= isz.y) i0.y = own.y;
    vec2 fr = abs(sp - vec2(i0));
    vec4 w = vec4((1.0 - fr.x) + (1.0 - fr.y), fr.x + fr.y, fr.y + (1.0 - fr.x), fr.x + (1.0 - fr.y));
    w *= w;
    w /= 255.0 * max(w.x + w.y + w.z + w.w, 1e-6);
    ivec2 i1 = min(i0 + 1, isz - 1);
    float v = Source(i0, ch) * w.x + Source(i1, ch) * w.y + Source(ivec2(i0.x, i1.y), ch) * w.z +
              Source(ivec2(i1.x, i0.y), ch) * w.w;
    diffuse[ch] = clamp(v + diffuse[ch] - 0.5, 0.0, 1.0);
  }
}
)";

// OpenGL's own way: the same footprints taken from mipmaps, trilinear.
const char* kFragmentMipmap = R"(
float BumpAt(vec2 uv, vec2 gx, vec2 gy) {
  vec3 s = textureGrad(uBump, uv, gx, gy).rgb * 255.0;
  return s.r + s.g + s.b;
}
vec3 BumpSums() {
  vec2 bsize = vec2(textureSize(uBump, 0));
  vec2 gx = dFdx(vUV), gy = dFdy(vUV);
  vec2 step = max(vec2(1.0), abs(gx * bsize)) / bsize;
  return vec3(BumpAt(vUV, gx, gy), BumpAt(vUV + vec2(step.x, 0.0), gx, gy), BumpAt(vUV + vec2(0.0, step.y), gx, gy));
}
void Glass(vec3 N, inout vec3 diffuse, inout float opacity) {
  vec2 X = vec2(gl_FragCoord.x, uSize.y - gl_FragCoord.y) - 0.5;
  float E = -uRefraction * N.z - (uRefraction * (N.z - 1.0) + 1.0);
  for (int ch = 0; ch < 3; ++ch) {
    vec2 sp = (X + uDisplace[ch] * E * N.xy + 0.5) / uSize;
    vec2 gx = dFdx(sp), gy = dFdy(sp);
    diffuse[ch] = clamp(textureGrad(uSource, sp, gx, gy)[ch] + diffuse[ch] - 0.5, 0.0, 1.0);
  }
}
)";

const char* kFragmentMain = R"(
void main() {
  vec3 N = normalize(vNormal);
  vec3 b = BumpSums();
  float s = uBumpStrength / 10.0;
  N.x -= (b.y - b.x) * s;
  N.y -= (b.z - b.x) * s;
  vec3 diffuse = uDiffuse;
  float opacity = 1.0;
  Glass(N, diffuse, opacity);
  vec3 color = vec3(0.0);
  for (int i = 0; i < 2; ++i) {
    vec3 V = normalize(uLightPos[i] - vPos);
    float base = max(0.0, dot(V, N) * uLightMul[i]);
    float h = pow(base, uExponent) * uShine;
    float k = uSelf + base * (1.0 - uSelf);
    color += (diffuse * k + h * uSpecular) * uLightColor[i];
  }
  fragColor = vec4(clamp(color, 0.0, 1.0), opacity);
}
)";

// The source image drawn over the whole framebuffer (untimed, before each run).
const char* kCopyVertex = R"(#version 300 es
const vec2 kCorners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
void main() { gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0); }
)";
const char* kCopyFragment = R"(#version 300 es
precision highp float;
uniform highp sampler2D uSource;
uniform vec2 uSize;
out vec4 fragColor;
void main() { fragColor = texelFetch(uSource, ivec2(gl_FragCoord.x, uSize.y - gl_FragCoord.y), 0); }
)";

GLuint Compile(GLenum kind, const char* text) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "%s\n", log);
    Fail("a shader did not compile");
  }
  return s;
}

GLuint Program(const char* vs, const char* fs) {
  const GLuint p = glCreateProgram();
  glAttachShader(p, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(p, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) Fail("a program did not link");
  return p;
}

// An EGL context on Mesa's software rasteriser, with no window.
void OpenContext() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay dpy = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                      : EGL_NO_DISPLAY;
  if (dpy == EGL_NO_DISPLAY) Fail("no surfaceless EGL display (Mesa's EGL is needed)");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) Fail("eglInitialize failed");
  const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config;
  EGLint n = 0;
  if (!eglChooseConfig(dpy, attrs, &config, 1, &n) || n < 1) Fail("no EGL config for OpenGL ES 3");
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttrs);
  if (ctx == EGL_NO_CONTEXT) Fail("no OpenGL ES 3 context");
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) Fail("eglMakeCurrent failed");
}

struct GlScene {
  GLuint program = 0, copy = 0, vao = 0, copyVao = 0;
  GLuint msFbo = 0, fbo = 0;
  GLsizei vertices = 0;
};

GlScene SetUp(const bench::BenchScene& s, const std::vector<uint8_t>& src, int samples, bool mipmaps) {
  GlScene g;
  std::vector<float> v;
  v.reserve(s.tris.size() * 3 * 8);
  for (const __Triangle3ds& t : s.tris)
    for (const int32_t k : {t.a, t.b, t.c}) {
      const __Point3ds& p = s.points[size_t(k)];
      v.insert(v.end(), {p.x, p.y, p.z, p.nx, p.ny, p.nz, p.u, p.v});
    }
  g.vertices = GLsizei(v.size() / 8);
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  GLuint vbo;
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexAttribArray(a);
    const GLint size = a == 2 ? 2 : 3;
    glVertexAttribPointer(a, size, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<const void*>(uintptr_t(a * 3 * sizeof(float))));
  }
  glGenVertexArrays(1, &g.copyVao);

  auto texture = [&](GLenum unit, int w, int h, const uint8_t* pixels) {
    GLuint t;
    glActiveTexture(unit);
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // texelFetch reads level 0 whatever the filter; the mipmap shader filters trilinearly.
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mipmaps ? GL_LINEAR : GL_NEAREST);
  };
  const __Texture& bump = s.textures[kTexBump];
  texture(GL_TEXTURE0, bump.width, bump.height, bump.pixels);
  texture(GL_TEXTURE1, kW, kH, src.data());

  const std::string fragment =
      std::string(kFragmentHead) + (mipmaps ? kFragmentMipmap : kFragmentFootprint) + kFragmentMain;
  g.program = Program(kVertexShader, fragment.c_str());
  glUseProgram(g.program);
  auto loc = [&](const char* name) { return glGetUniformLocation(g.program, name); };
  const material3ds& m = s.material;
  glUniform1i(loc("uBump"), 0);
  glUniform1i(loc("uSource"), 1);
  glUniform2f(loc("uOff"), kW / 2, kH / 2);
  glUniform2f(loc("uSize"), kW, kH);
  glUniform3f(loc("uDiffuse"), m.diffuse[0], m.diffuse[1], m.diffuse[2]);
  glUniform3f(loc("uSpecular"), m.specular[0], m.specular[1], m.specular[2]);
  glUniform1f(loc("uExponent"), m.shininess * 100);
  glUniform1f(loc("uShine"), m.shineStrength);
  glUniform1f(loc("uSelf"), m.selfIllum);
  glUniform1f(loc("uBumpStrength"), m.maps[kMapBump].strength);
  float pos[6], color[6], mul[2];
  for (int i = 0; i < 2; ++i) {
    const light3ds& L = s.lights[i];
    pos[3 * i] = L.x, pos[3 * i + 1] = L.y, pos[3 * i + 2] = L.z;
    color[3 * i] = L.r, color[3 * i + 1] = L.g, color[3 * i + 2] = L.b;
    mul[i] = L.multiplier;
  }
  glUniform3fv(loc("uLightPos"), 2, pos);
  glUniform3fv(loc("uLightColor"), 2, color);
  glUniform1fv(loc("uLightMul"), 2, mul);
  const float A = s.glass.aberration / 100.0f, F = A != 0 ? (1 - A) * (1 + A) : 1.0f;
  glUniform1f(loc("uRefraction"), s.glass.refraction);
  glUniform3f(loc("uDisplace"), s.glass.displacement, s.glass.displacement * F, s.glass.displacement * F * F);

  g.copy = Program(kCopyVertex, kCopyFragment);
  glUseProgram(g.copy);
  glUniform1i(glGetUniformLocation(g.copy, "uSource"), 1);
  glUniform2f(glGetUniformLocation(g.copy, "uSize"), kW, kH);

  auto framebuffer = [](int samples, GLuint& fbo) {
    GLuint rb[2];
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kW, kH);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, kW, kH);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Fail("framebuffer incomplete");
  };
  framebuffer(samples, g.msFbo);
  framebuffer(0, g.fbo);
  glViewport(0, 0, kW, kH);
  if (glGetError() != GL_NO_ERROR) Fail("OpenGL set-up failed");
  return g;
}

// The source under the scene, depth cleared (untimed).
void Prepare(const GlScene& g) {
  glBindFramebuffer(GL_FRAMEBUFFER, g.msFbo);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glClearDepthf(0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glUseProgram(g.copy);
  glBindVertexArray(g.copyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFinish();
}

// The scene drawn and resolved; the seconds it took.
Timed DrawScene(const GlScene& g) {
  const Clock::time_point t0 = Clock::now();
  const double c0 = CpuSeconds();
  glBindFramebuffer(GL_FRAMEBUFFER, g.msFbo);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GREATER);  // a larger z is nearer
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(g.program);
  glBindVertexArray(g.vao);
  glDrawArrays(GL_TRIANGLES, 0, g.vertices);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.fbo);
  glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glFinish();
  return {Seconds(t0), CpuSeconds() - c0};
}

std::vector<uint8_t> ReadBack(const GlScene& g) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  std::vector<uint8_t> flipped(px.size());
  const size_t row = size_t(kW) * 4;
  for (int y = 0; y < kH; ++y) std::memcpy(&flipped[size_t(y) * row], &px[size_t(kH - 1 - y) * row], row);
  return flipped;
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& rgba) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write an image");
  std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
  for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, samples = 4, triangles = 100000, quality = 1;
  std::string out, shader = "footprint";
  bool rendererOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] {
      if (i + 1 >= argc) Fail("an option lacks its value");
      return std::string(argv[++i]);
    };
    if (a == "--runs") runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--samples") samples = std::max(0, std::atoi(next().c_str()));
    else if (a == "--triangles") triangles = std::max(1, std::atoi(next().c_str()));
    else if (a == "--quality") quality = std::atoi(next().c_str()) == 0 ? 0 : 1;
    else if (a == "--out") out = next();
    else if (a == "--shader") shader = next();
    else if (a == "--renderer-only") rendererOnly = true;
    else
      Fail("usage: llvmpipe_bench [--runs N] [--samples N] [--triangles N] [--quality 0|1] [--shader footprint|mipmap] "
           "[--out DIR] [--renderer-only]");
  }
  if (shader != "footprint" && shader != "mipmap") Fail("--shader is footprint or mipmap");
  setenv("LP_NUM_THREADS", "8", 0);
  setenv("TESSERLACE_THREADS", "8", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);

  bench::BenchScene s = bench::MakeScene(triangles, false, true, true);
  const std::vector<uint8_t> src = bench::MakeSource();
  std::vector<uint8_t> dst(src.size());
  __SetDrawMode(6);
  __SetQuality(uint8_t(quality));
  __SetDeep(0);
  __SetUseMultyRefract(0);
  __SetDubleSide(0);
  auto ours = [&] {
    dst = src;
    const Clock::time_point t0 = Clock::now();
    const double c0 = CpuSeconds();
    __RasterScene(dst.data(), const_cast<uint8_t*>(src.data()), kW, kH, 4 * kW, int(s.points.size()),
                  int(s.tris.size()), s.tris.data(), s.points.data(), kW / 2, kH / 2, 1, &s.material, s.textures, 2,
                  s.lights, &s.glass);
    return Timed{Seconds(t0), CpuSeconds() - c0};
  };
  auto digest = [&] {
    uint64_t h = 1469598103934665603ull;  // FNV-1a of the renderer's image: the same bytes give the same digest
    for (uint8_t b : dst) h = (h ^ b) * 1099511628211ull;
    return static_cast<unsigned long long>(h);
  };
  auto range = [](const std::vector<double>& v, double scale) {
    std::printf("min %.2f  median %.2f  max %.2f", *std::min_element(v.begin(), v.end()) * scale, Median(v) * scale,
                *std::max_element(v.begin(), v.end()) * scale);
  };
  if (rendererOnly) {
    ours();
    std::vector<double> wall, cpu;
    for (int r = 0; r < runs; ++r) {
      const Timed t = ours();
      wall.push_back(t.wall), cpu.push_back(t.cpu);
    }
    std::printf("%d triangles at %d x %d, quality %d, renderer on %d threads, %d runs\n", int(s.tris.size()), kW, kH,
                quality, RenderThreadCount(), runs);
    std::printf("renderer  ms: "), range(wall, 1e3), std::printf("  (image digest %016llx)\n", digest());
    std::printf("renderer CPU ms: "), range(cpu, 1e3), std::printf("\n");
    return 0;
  }

  OpenContext();
  const GlScene g = SetUp(s, src, samples, shader == "mipmap");
  std::printf("%s, %s, %d samples, %s shader; renderer on %d threads, LP_NUM_THREADS=%s\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)), samples, shader.c_str(), RenderThreadCount(),
              std::getenv("LP_NUM_THREADS"));

  // First runs compile llvmpipe's shaders and warm both up; not counted.
  ours();
  Prepare(g);
  DrawScene(g);
  std::vector<double> tOurs, tGl, cOurs, cGl;
  for (int r = 0; r < runs; ++r) {
    const Timed o = ours();
    tOurs.push_back(o.wall), cOurs.push_back(o.cpu);
    Prepare(g);
    const Timed l = DrawScene(g);
    tGl.push_back(l.wall), cGl.push_back(l.cpu);
  }
  const Clock::time_point t0 = Clock::now();
  const std::vector<uint8_t> gl = ReadBack(g);
  const double readBack = Seconds(t0);

  const double mo = Median(tOurs), mg = Median(tGl);
  std::vector<double> ratios, cpuRatios;  // of each alternating pair
  for (int r = 0; r < runs; ++r) {
    ratios.push_back(tOurs[size_t(r)] / tGl[size_t(r)]);
    cpuRatios.push_back(cOurs[size_t(r)] / cGl[size_t(r)]);
  }
  std::printf("%d triangles at %d x %d, quality %d, bump and glass, %d runs each\n", int(s.tris.size()), kW, kH,
              quality, runs);
  std::printf("renderer  ms: "), range(tOurs, 1e3), std::printf("  (image digest %016llx)\n", digest());
  std::printf("llvmpipe  ms: "), range(tGl, 1e3), std::printf("  (read-back %.1f ms more, not counted)\n", readBack * 1e3);
  std::printf("renderer / llvmpipe per run: "), range(ratios, 1), std::printf("\n");
  std::printf("renderer / llvmpipe = %.2f (of the medians)\n", mo / mg);
  std::printf("CPU ms, renderer: "), range(cOurs, 1e3), std::printf("  llvmpipe: "), range(cGl, 1e3), std::printf("\n");
  std::printf("CPU renderer / llvmpipe per run: "), range(cpuRatios, 1), std::printf("\n");
  if (!out.empty()) {
    WritePpm(out + "/renderer.ppm", dst);
    WritePpm(out + "/llvmpipe.ppm", gl);
  }
  return 0;
}
