/*
 * Draws a four-line figure whose heading and size both follow from the low six bits of the
 * caller's counter, so no animation state is kept.
 */
#include "Swob/SwobConfigurationSpider.h"

#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"

#include <cmath>
#include <new>

namespace {

const Triple kSegments[4][2] = {
    {{-4, -4, -4}, {4, 4, 4}},
    {{-4, -4, 4}, {4, 4, -4}},
    {{4, -4, 4}, {-4, 4, -4}},
    {{4, -4, -4}, {-4, 4, 4}},
};

} // namespace

SwobConfigurationSpider* NewSwobConfigurationSpider()
{
    return new (std::nothrow) SwobConfigurationSpider();
}

int SwobConfigurationSpider::drawConfigurationSpider(PixRenderer* renderer, u64 counter, const Triple& position)
{
    const int i = int(counter & 63);
    FastOri orientation;
    orientation.setHpr(i * 5.625, 0.0, 0.0);
    const Triple at(position.x(), position.y(), position.z() + 2.0);
    // For i = 0 or 63 the factor is 1.96875, for 31 or 32 it is 0.03125, so it never reaches zero.
    renderer->setTransform(at, orientation, std::fabs(i - 31.5) * 0.0625);
    renderer->setLineWidth(5.0f);
    renderer->setColor(color_);
    for (const auto& s : kSegments)
        renderer->drawLine(s[0], s[1]);
    return 0;
}
