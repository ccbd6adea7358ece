#pragma once
// The app's logo, drawn size x size in a rounded square. UI thread only.
//
// The logo is decoded and scaled once per pixel size on a worker thread, started when the first
// logo of that size is built, so the first frame of a screen never waits for an image decode;
// until the image is ready the logo's square stays empty and repaints when it arrives.
#include <QImage>
#include <QWidget>

namespace velorin {

class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double size, QWidget* parent = nullptr);

    double logoSize() const { return _size; }
    QSize sizeHint() const override;

    // The finished image for a pixel size (rounded corners, premultiplied), made on the calling
    // thread without the cache. Any thread.
    static QImage renderImage(int pixels);
    // Drops the images made so far (benchmarks start cold with it).
    static void clearCache();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _pixels() const;

    double _size;
};

}  // namespace velorin
