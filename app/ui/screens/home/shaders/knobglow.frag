#version 440
// The knob thumb's glow, cut by the pill's round ends in the same pass: a rounded box's glow
// (two eased ramps across the box, sharpened by the spread) times the coverage of the pill.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;
    float relativeSizeX;
    float relativeSizeY;
    float spread;
    vec2 boxSize;   // this item's size, in pixels
    vec4 pill;      // the pill in this item's pixels: x, y, width, height
};

float ramp(float from, float to, float x)
{
    return clamp((x - from) / (to - from), 0.0, 1.0);
}

void main()
{
    vec2 t = qt_TexCoord0;
    float glow = smoothstep(0.0, relativeSizeX, 0.5 - abs(0.5 - t.x))
               * smoothstep(0.0, relativeSizeY, 0.5 - abs(0.5 - t.y));
    float strength = ramp(spread, 1.0 - spread, glow);

    // Signed distance to the pill (corner radius half its shorter side); one pixel of edge.
    vec2 half_ = 0.5 * pill.zw;
    float radius = min(half_.x, half_.y);
    vec2 q = abs(t * boxSize - (pill.xy + half_)) - (half_ - vec2(radius));
    float outside = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float inside = clamp(0.5 - outside, 0.0, 1.0);

    fragColor = color * qt_Opacity * strength * strength * inside;
}
