#version 440
// One direction of the frosted backdrop's Gaussian blur, read from a texture of the backdrop at a
// fraction of its pixels; the second direction also cuts rounded corners.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelStep;      // one texel of the source along this pass, in texture coordinates
    float deviation;     // of the Gaussian, in source texels (at most 8)
    float cornerRadius;  // 0 for a square box
    vec2 boxSize;        // this item's size, in pixels
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    float reach = ceil(3.0 * deviation);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -24; i <= 24; ++i) {
        float at = float(i);
        if (abs(at) > reach)
            continue;
        float weight = exp(-at * at / (2.0 * deviation * deviation));
        sum += weight * texture(source, qt_TexCoord0 + at * texelStep);
        total += weight;
    }
    float inside = 1.0;
    if (cornerRadius > 0.0) {
        vec2 half_ = 0.5 * boxSize;
        vec2 q = abs(qt_TexCoord0 * boxSize - half_) - (half_ - vec2(cornerRadius));
        float outside = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - cornerRadius;
        inside = clamp(0.5 - outside, 0.0, 1.0);
    }
    fragColor = sum / total * qt_Opacity * inside;
}
