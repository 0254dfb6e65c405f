// The triangle model every filler and rasterizer shares, in one include:
//
//   span_state.h        SpanState and the calling form of a triangle rasterizer
//   lane_pairs.h        two 16-bit lanes in one word
//   edge_steps.h        edge slopes, row steps and the general case's pixel steps
//   setup_cases.h       vertex order, snapping and the setup cases with the orientation cull
//   row_walk.h          the fill rule's row walk
//   dither_steps.h      the per-pixel dither word
//   triangle_setup.h    the setup skeleton a family plugs into, and rasterizeTriangle
//   span_only_family.h  a family that only reports the spans a triangle covers
#pragma once

#include "rasterizers/dither_steps.h"
#include "rasterizers/edge_steps.h"
#include "rasterizers/lane_pairs.h"
#include "rasterizers/pixel_kernels.h"
#include "rasterizers/row_walk.h"
#include "rasterizers/setup_cases.h"
#include "rasterizers/span_only_family.h"
#include "rasterizers/span_state.h"
#include "rasterizers/triangle_setup.h"
