// The window was laid out for the classic Windows look: group-box captions drawn on the frame
// line, controls placed from the box's top edge, and a radio button with a 13-pixel indicator
// and a 4-pixel gap before its caption. This style is Qt's Windows style with those two radio
// metrics.
#pragma once

#include <QProxyStyle>

namespace app {

class ClassicMetricsStyle final : public QProxyStyle {
 public:
  ClassicMetricsStyle();
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

}  // namespace app
