// Everything a caller of the renderer needs.
#ifndef TESSERLACE_RENDER_RENDERER_H
#define TESSERLACE_RENDER_RENDERER_H

#include "render/Bands.h"
#include "render/Convert.h"
#include "render/RasterScene.h"
#include "render/Scene.h"
#include "render/Settings.h"
#include "render/Shader.h"
#include "render/Solid.h"
#include "render/Transforms.h"

#endif
