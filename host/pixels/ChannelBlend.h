// Per-channel blend modes: a blend value F is worked out from the base A and
// the blend value B, then A = trunc(F * alpha + A * (1 - alpha)) in single
// precision. A and B are clamped to 0..255 and alpha to 0..1 on entry.
#ifndef TESSERLACE_HOST_PIXELS_CHANNELBLEND_H
#define TESSERLACE_HOST_PIXELS_CHANNELBLEND_H

#define TESSERLACE_CHANNEL_BLEND_MODES(X) \
  X(Normal)                               \
  X(Dark)                                 \
  X(Mult)                                 \
  X(Average)                              \
  X(Substract)                            \
  X(Difference)                           \
  X(Negation)                             \
  X(Exclusion)                            \
  X(LinearBurn)                           \
  X(Smoke)                                \
  X(Add)                                  \
  X(Screen)                               \
  X(Overlay)                              \
  X(ColorDodge)                           \
  X(ColorBurn)                            \
  X(SoftLight)                            \
  X(LinearLight)                          \
  X(VividLight)                           \
  X(PinLight)                             \
  X(HardMix)                              \
  X(Glow)                                 \
  X(Reflect)                              \
  X(Phoenix)

#define TESSERLACE_DECLARE_BLEND(mode) void ChannelBlend_##mode##WithAlpha(int& A, int B, float alpha);
TESSERLACE_CHANNEL_BLEND_MODES(TESSERLACE_DECLARE_BLEND)
#undef TESSERLACE_DECLARE_BLEND

// Every mode by name, in the order above.
struct ChannelBlendMode {
  const char* name;
  void (*blend)(int& A, int B, float alpha);
};
extern const ChannelBlendMode kChannelBlendModes[23];

// Soft light without opacity: the Screen of the Mult value and B.
int ChannelBlend_SoftLight(int A, int B);

#endif
