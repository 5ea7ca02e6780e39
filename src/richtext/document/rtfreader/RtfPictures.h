#pragma once

// What the RTF reader knows of a picture's size and of the shape that holds it.

#include <utility>

namespace pellora::rtfreader {

// What a {\pict} says of its size. 0: not given.
struct PictureGeometry {
    int widthPixels = 0;  // \picw: pixels of a bitmap
    int heightPixels = 0; // \pich
    int widthGoal = 0;    // \picwgoal: twips
    int heightGoal = 0;   // \pichgoal
    int scaleX = 0;       // \picscalex: per cent of the goal
    int scaleY = 0;       // \picscaley
};

// The box a shape takes in the text, in twips (\shpleft \shpright \shptop \shpbottom).
struct ShapeBox {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The size a picture is shown at, in points to the nearest twip (what RTF holds). The picture of a
// shape fills the shape's box; other pictures are their goal size times their scale. A side
// without a goal follows the other side in the picture's proportions, or with no other goal
// either its pixels at 96 per inch.
std::pair<double, double> shownPictureSize(const PictureGeometry& picture, const ShapeBox* shape);

} // namespace pellora::rtfreader
