#pragma once
// An image list: pictures addressed by a 1-based index, as the windows' icon lists are.

#include <QImage>
#include <vector>

namespace tessaly::core {

class Image_List {
public:
    Image_List() = default;
    explicit Image_List(std::vector<QImage> images) : images_(std::move(images)) {}

    void add(const QImage& image) { images_.push_back(image); }
    int count() const { return static_cast<int>(images_.size()); }
    // Image n (from 1); a null image for a number outside the list.
    QImage image(int n) const { return n >= 1 && n <= count() ? images_[n - 1] : QImage(); }

private:
    std::vector<QImage> images_;
};

} // namespace tessaly::core
