// The fixed-function OpenGL 1.x pipeline evaluated at single points, as the reference for pictures
// drawn on a real driver: vertex lighting with colour material, attenuation and spot cut-off,
// linear fog from eye z, texture environments (modulate, replace, combine interpolate), the alpha
// test and blending, and perspective-correct (Gouraud) interpolation of vertex results inside a
// triangle. It is not a rasteriser: it answers for points well inside primitives, and says when a
// point lies too close to an edge to be compared. Colours are in [0, 1].
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace glref {

struct Vec3
{
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalized(Vec3 a)
{
    const double l = Length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

struct Rgba
{
    double r = 0, g = 0, b = 0, a = 1;
};

inline Rgba Mul(Rgba p, Rgba q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }
inline double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
inline Rgba Clamped(Rgba c) { return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)}; }
// 0xRRGGBB and an alpha byte.
inline Rgba FromRgb(uint32_t rgb, uint8_t alpha = 255)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha / 255.0};
}

// One light source as the GL holds it, in eye coordinates. A directional light has w 0: then
// `position` is the direction towards the light.
struct Light
{
    Rgba ambient{0, 0, 0, 1};
    Rgba diffuse{0, 0, 0, 1};
    Rgba specular{0, 0, 0, 1};
    Vec3 position;
    bool positional = false;
    double constantAttenuation = 1, linearAttenuation = 0, quadraticAttenuation = 0;
    Vec3 spotDirection{0, 0, -1};
    double spotExponent = 0;
    double spotCutoff = 180;
};

// The front material; with colour material for ambient and diffuse, both follow the vertex colour.
struct Material
{
    Rgba emission{0, 0, 0, 1};
    Rgba ambient{0.2, 0.2, 0.2, 1};
    Rgba diffuse{0.8, 0.8, 0.8, 1};
    Rgba specular{0, 0, 0, 1};
    double shininess = 0;
    bool colorMaterialAmbientAndDiffuse = true;
};

// The lighting equation for one vertex (local viewer off, one-sided, no separate specular):
// c = e + a·a_s + Σ att·spot·(a·a_l + max(n·L, 0)·d·d_l + f·max(n·h, 0)^s·s·s_l), then clamped;
// the alpha is the diffuse material's.
inline Rgba LightVertex(Vec3 eyePosition, Vec3 eyeNormal, Rgba vertexColor, const std::vector<Light>& lights,
                        Rgba sceneAmbient, Material material = {})
{
    if (material.colorMaterialAmbientAndDiffuse)
        material.ambient = material.diffuse = vertexColor;
    const Vec3 n = Normalized(eyeNormal);
    Rgba c{material.emission.r + material.ambient.r * sceneAmbient.r,
           material.emission.g + material.ambient.g * sceneAmbient.g,
           material.emission.b + material.ambient.b * sceneAmbient.b, 0};
    for (const Light& light : lights) {
        Vec3 toLight;
        double attenuation = 1;
        if (light.positional) {
            toLight = light.position - eyePosition;
            const double d = Length(toLight);
            attenuation = 1.0 / (light.constantAttenuation + light.linearAttenuation * d +
                                 light.quadraticAttenuation * d * d);
            toLight = Normalized(toLight);
        } else {
            toLight = Normalized(light.position);
        }
        double spot = 1;
        if (light.spotCutoff != 180) {
            const double cosine = Dot(toLight * -1.0, Normalized(light.spotDirection));
            const double limit = std::cos(light.spotCutoff * M_PI / 180.0);
            spot = cosine >= limit ? std::pow(std::max(cosine, 0.0), light.spotExponent) : 0.0;
        }
        const double diffuse = std::max(Dot(n, toLight), 0.0);
        double specular = 0;
        if (diffuse > 0) {
            const Vec3 h = Normalized(toLight + Vec3{0, 0, 1});
            specular = std::pow(std::max(Dot(n, h), 0.0), material.shininess);
        }
        const double k = attenuation * spot;
        c.r += k * (material.ambient.r * light.ambient.r + diffuse * material.diffuse.r * light.diffuse.r +
                    specular * material.specular.r * light.specular.r);
        c.g += k * (material.ambient.g * light.ambient.g + diffuse * material.diffuse.g * light.diffuse.g +
                    specular * material.specular.g * light.specular.g);
        c.b += k * (material.ambient.b * light.ambient.b + diffuse * material.diffuse.b * light.diffuse.b +
                    specular * material.specular.b * light.specular.b);
    }
    c.a = material.diffuse.a;
    return Clamped(c);
}

// Linear fog: f = (end − c)/(end − start), clamped, where c is the eye distance taken as −z_e.
inline double LinearFogFactor(double eyeZ, double start, double end)
{
    return Clamp01((end - (-eyeZ)) / (end - start));
}

// C = f·C_r + (1 − f)·C_f on colour; alpha unchanged.
inline Rgba ApplyFog(Rgba c, double f, Rgba fogColor)
{
    return {f * c.r + (1 - f) * fogColor.r, f * c.g + (1 - f) * fogColor.g, f * c.b + (1 - f) * fogColor.b, c.a};
}

// Texture environments for an RGBA texture.
inline Rgba TexModulate(Rgba fragment, Rgba texel) { return Mul(fragment, texel); }
inline Rgba TexReplace(Rgba, Rgba texel) { return texel; }
// Combine INTERPOLATE: a0·a2 + a1·(1 − a2), per component.
inline Rgba TexInterpolate(Rgba a0, Rgba a1, Rgba a2)
{
    auto lerp = [](double p, double q, double w) { return p * w + q * (1 - w); };
    return {lerp(a0.r, a1.r, a2.r), lerp(a0.g, a1.g, a2.g), lerp(a0.b, a1.b, a2.b), lerp(a0.a, a1.a, a2.a)};
}

enum class AlphaFunc { Never, Less, Equal, LessOrEqual, Greater, NotEqual, GreaterOrEqual, Always };

inline bool AlphaTest(AlphaFunc func, double reference, double alpha)
{
    switch (func) {
    case AlphaFunc::Never: return false;
    case AlphaFunc::Less: return alpha < reference;
    case AlphaFunc::Equal: return alpha == reference;
    case AlphaFunc::LessOrEqual: return alpha <= reference;
    case AlphaFunc::Greater: return alpha > reference;
    case AlphaFunc::NotEqual: return alpha != reference;
    case AlphaFunc::GreaterOrEqual: return alpha >= reference;
    case AlphaFunc::Always: return true;
    }
    return true;
}

// The six blend set-ups: none (source replaces), (SRC_ALPHA, ONE_MINUS_SRC_ALPHA),
// (DST_COLOR, ZERO), (SRC_ALPHA, ONE), (ONE, ONE_MINUS_SRC_ALPHA), (ONE, ONE).
enum class Blend { Off, Alpha, Multiply, Additive, Premultiplied, Add };

inline Rgba BlendColors(Blend mode, Rgba s, Rgba d)
{
    auto mix = [](Rgba p, Rgba sf, Rgba q, Rgba df) {
        return Clamped({p.r * sf.r + q.r * df.r, p.g * sf.g + q.g * df.g, p.b * sf.b + q.b * df.b,
                        p.a * sf.a + q.a * df.a});
    };
    const Rgba one{1, 1, 1, 1}, zero{0, 0, 0, 0};
    const Rgba sa{s.a, s.a, s.a, s.a}, oneMinusSa{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    switch (mode) {
    case Blend::Off: return s;
    case Blend::Alpha: return mix(s, sa, d, oneMinusSa);
    case Blend::Multiply: return mix(s, d, d, zero);
    case Blend::Additive: return mix(s, sa, d, one);
    case Blend::Premultiplied: return mix(s, one, d, oneMinusSa);
    case Blend::Add: return mix(s, one, d, one);
    }
    return s;
}

// gluPerspective with a horizontal field of view, and the viewport transform; window rows are
// counted from the top.
struct Camera
{
    double horizontalFovDegrees = 60;
    int width = 0, height = 0;

    struct Window
    {
        double x, row, w;
    };
    Window project(Vec3 eye) const
    {
        const double aspect = static_cast<double>(width) / height;
        const double tanX = std::tan(horizontalFovDegrees * M_PI / 360.0);
        const double tanY = tanX / aspect;
        const double w = -eye.z;
        const double ndcX = eye.x / (tanX * w);
        const double ndcY = eye.y / (tanY * w);
        return {(ndcX + 1) * width / 2, height - (ndcY + 1) * height / 2, w};
    }
};

// A vertex's results after the vertex stage: eye position, lit colour, texture coordinates.
struct Vertex
{
    Vec3 eye;
    Rgba color;
    double s = 0, t = 0;
};

enum class Coverage { Outside, NearEdge, Inside };

struct Cover
{
    Coverage state = Coverage::Outside;
    std::array<double, 3> weights{};  // perspective-correct, when inside

    // Where the pixel centre (x + 0.5, row + 0.5) lies against the projected triangle: outside,
    // within `margin` pixels of an edge (not to be compared), or inside with its weights.
    Cover(const Camera& camera, const std::array<Vertex, 3>& v, int x, int row, double margin)
    {
        Camera::Window p[3];
        for (int i = 0; i < 3; ++i) p[i] = camera.project(v[i].eye);
        const double px = x + 0.5, py = row + 0.5;
        const double area = (p[1].x - p[0].x) * (p[2].row - p[0].row) - (p[2].x - p[0].x) * (p[1].row - p[0].row);
        if (area == 0) return;
        std::array<double, 3> lambda;
        bool near = false;
        for (int i = 0; i < 3; ++i) {
            const Camera::Window& a = p[(i + 1) % 3];
            const Camera::Window& b = p[(i + 2) % 3];
            lambda[i] = ((b.x - a.x) * (py - a.row) - (px - a.x) * (b.row - a.row)) / area;
            // Signed distance to the edge in pixels, positive inside.
            const double distance = lambda[i] * std::fabs(area) / std::hypot(b.x - a.x, b.row - a.row);
            if (distance < -margin) return;
            if (distance < margin) near = true;
        }
        if (near) {
            state = Coverage::NearEdge;
            return;
        }
        double sum = 0;
        for (int i = 0; i < 3; ++i) sum += weights[i] = lambda[i] / p[i].w;
        for (double& value : weights) value /= sum;
        state = Coverage::Inside;
    }
};

inline Vertex Interpolate(const std::array<Vertex, 3>& v, const std::array<double, 3>& w)
{
    Vertex out;
    out.eye = v[0].eye * w[0] + v[1].eye * w[1] + v[2].eye * w[2];
    out.color = {v[0].color.r * w[0] + v[1].color.r * w[1] + v[2].color.r * w[2],
                 v[0].color.g * w[0] + v[1].color.g * w[1] + v[2].color.g * w[2],
                 v[0].color.b * w[0] + v[1].color.b * w[1] + v[2].color.b * w[2],
                 v[0].color.a * w[0] + v[1].color.a * w[1] + v[2].color.a * w[2]};
    out.s = v[0].s * w[0] + v[1].s * w[1] + v[2].s * w[2];
    out.t = v[0].t * w[0] + v[1].t * w[1] + v[2].t * w[2];
    return out;
}

// An RGBA8 texture sampled with NEAREST and CLAMP_TO_EDGE; row 0 is t = 0.
struct Texture
{
    int width = 0, height = 0;
    std::vector<uint8_t> texels;

    Rgba nearest(double s, double t) const
    {
        const int i = std::clamp(static_cast<int>(std::floor(s * width)), 0, width - 1);
        const int j = std::clamp(static_cast<int>(std::floor(t * height)), 0, height - 1);
        const uint8_t* p = &texels[(j * width + i) * 4];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    }
    // How far (in texels) the point lies from the nearest texel boundary inside the texture.
    double boundaryDistance(double s, double t) const
    {
        auto distance = [](double u) { return std::fabs(u - std::round(u)); };
        return std::min(distance(s * width), distance(t * height));
    }
};

// Converts to bytes as the framebuffer stores them.
inline std::array<int, 3> ToBytes(Rgba c)
{
    return {static_cast<int>(std::lround(Clamp01(c.r) * 255)), static_cast<int>(std::lround(Clamp01(c.g) * 255)),
            static_cast<int>(std::lround(Clamp01(c.b) * 255))};
}

}  // namespace glref
