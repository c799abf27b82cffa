// The window's captions were sized for the classic radio button: a 13-pixel indicator and a
// 4-pixel gap before the text. This style gives those two metrics over the application's own
// style, which draws everything else as usual.
#pragma once

#include <QProxyStyle>

namespace app {

class ClassicMetricsStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

}  // namespace app
