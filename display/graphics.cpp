#include "display/graphics.h"

SpriteHeader SpriteDibHeader = {};
