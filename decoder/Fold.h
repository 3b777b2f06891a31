#pragma once
// The reducing readers' area averaging, apart so that what it writes for rows a damaged file never
// fed can be checked without a file that feeds them so.
#include <QImage>
#include <QSize>
#include <algorithm>
#include <deque>
#include <vector>

namespace Decoder::Reduce {

// What the output's sums may hold at once (rows of the box, or all of it for an interlaced PNG),
// and an interlaced PNG shown unreduced.
constexpr qint64 MaxSumBytes = 256LL * 1024 * 1024;

inline bool multiplyFits(qint64 a, qint64 b, qint64 limit) { return a >= 0 && b >= 0 && (b == 0 || a <= limit / b); }

// Area averaging (a box filter) of a stored picture into a smaller size, fed a row at a time, or
// pieces of rows: each pixel adds its colour, weighted by the part of each output pixel it covers,
// to sums kept at output size, so whatever the stored size, what is held is the output's rows the
// rows fed so far touch. Sums are premultiplied by alpha, as a smooth scaling is.
class Fold {
public:
    enum Input { Grey = 1, Rgb = 3, Rgba = 4, RgbaPremultiplied = 5 };

    // in: the stored size; out: no larger in either direction. alpha: the output keeps alpha.
    // Rows may come in any order (an interlaced PNG's passes): an output row is written only once
    // complete() says every stored row it covers is in, and until then its sums are held.
    Fold(QSize in, QSize out, Input input, bool alpha)
        : in_(in), out_(out), input_(input), channels_(input == Grey ? 1 : input == Rgb ? 3 : 4) {
        image_ = QImage(out, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image_.isNull()) {
            failed_ = true;
            return;
        }
        columns_.resize(size_t(in.width()));
        const double scale = double(out.width()) / in.width();
        for (int x = 0; x < in.width(); ++x) {
            const double from = x * scale, to = (x + 1) * scale;
            Column& c = columns_[size_t(x)];
            c.out = std::min(out.width() - 1, int(from));
            if (to > c.out + 1 && c.out + 1 < out.width()) {
                c.first = float(c.out + 1 - from);
                c.second = float(to - (c.out + 1));
            } else {
                c.first = float(to - from);
            }
        }
        row_.assign(size_t(out.width()) * channels_, 0.0f);
    }

    bool failed() const { return failed_; }

    // n pixels of stored row y, from column x, every step-th column; data holds them side by side.
    void add(int y, int x, int step, int n, const uchar* data) {
        if (failed_ || n <= 0 || y < 0 || y >= in_.height()) return;
        const double scale = double(out_.height()) / in_.height();
        const double from = y * scale, to = (y + 1) * scale;
        const int oy = std::min(out_.height() - 1, int(from));
        float first = float(to - from), second = 0;
        if (to > oy + 1 && oy + 1 < out_.height()) {
            first = float(oy + 1 - from);
            second = float(to - (oy + 1));
        }
        const int lo = columns_[size_t(x)].out;
        const int last = x + (n - 1) * step;
        const int hi = std::min(out_.width() - 1, columns_[size_t(last)].out + 1);
        std::fill(row_.begin() + lo * channels_, row_.begin() + (hi + 1) * channels_, 0.0f);
        switch (input_) {
        case Grey: horizontal<1, false>(x, step, n, data); break;
        case Rgb: horizontal<3, false>(x, step, n, data); break;
        case Rgba: horizontal<4, true>(x, step, n, data); break;
        case RgbaPremultiplied: horizontal<4, false>(x, step, n, data); break;
        }
        accumulate(oy, first, lo, hi);
        if (second > 0) accumulate(oy + 1, second, lo, hi);
    }

    // Every stored row above y has been fed: the output rows they complete are written.
    void complete(int y) {
        if (failed_) return;
        while (next_ < out_.height() && qint64(next_ + 1) * in_.height() <= qint64(y) * out_.height()) {
            writeRow(next_, sums_.empty() ? nullptr : sums_.front().data());
            if (!sums_.empty()) {
                spare_.push_back(std::move(sums_.front()));
                sums_.pop_front();
            }
            ++next_;
        }
    }

    // The output, once every row is in; null otherwise.
    QImage take() {
        complete(in_.height());
        if (failed_ || next_ < out_.height()) return {};
        return std::move(image_);
    }

private:
    struct Column {
        int out = 0;
        float first = 0, second = 0;   // the pixel's weight in output column out, and out + 1
    };

    template <int C, bool Straight>
    void horizontal(int x, int step, int n, const uchar* data) {
        float* row = row_.data();
        const Column* columns = columns_.data();
        for (int i = 0; i < n; ++i, x += step, data += C) {
            float v[C];
            if constexpr (Straight) {
                const float a = data[3], f = a * (1.0f / 255);
                v[0] = data[0] * f;
                v[1] = data[1] * f;
                v[2] = data[2] * f;
                v[3] = a;
            } else {
                for (int c = 0; c < C; ++c) v[c] = data[c];
            }
            const Column& col = columns[x];
            float* s = row + col.out * C;
            for (int c = 0; c < C; ++c) s[c] += v[c] * col.first;
            if (col.second > 0)
                for (int c = 0; c < C; ++c) s[C + c] += v[c] * col.second;
        }
    }

    void accumulate(int oy, float weight, int lo, int hi) {
        if (oy < next_) return;   // already written: only a damaged feed gets here
        const size_t width = size_t(out_.width()) * channels_;
        while (next_ + int(sums_.size()) <= oy) {
            if (!multiplyFits(qint64(sums_.size() + 1), qint64(width * sizeof(float)), MaxSumBytes)) {
                failed_ = true;
                return;
            }
            if (spare_.empty()) {
                sums_.emplace_back(width, 0.0f);
            } else {
                sums_.push_back(std::move(spare_.back()));
                spare_.pop_back();
                std::fill(sums_.back().begin(), sums_.back().end(), 0.0f);
            }
        }
        float* s = sums_[size_t(oy - next_)].data();
        const float* r = row_.data();
        for (size_t i = size_t(lo) * channels_; i < size_t(hi + 1) * channels_; ++i) s[i] += r[i] * weight;
    }

    static int byte(float v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5f); }

    void writeRow(int oy, const float* s) {
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(oy));
        const int w = out_.width();
        const bool alpha = image_.hasAlphaChannel();
        if (!s) {
            // A row no stored row reached (a damaged file's): clear where the picture has
            // transparency, else black, never an alpha that RGB32 does not have.
            std::fill(out, out + w, alpha ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0));
            return;
        }
        for (int x = 0; x < w; ++x, s += channels_) {
            if (channels_ == 1) {
                const int g = byte(s[0]);
                out[x] = qRgb(g, g, g);
            } else if (channels_ == 3 || !alpha) {
                out[x] = qRgb(byte(s[0]), byte(s[1]), byte(s[2]));
            } else {
                const int a = byte(s[3]);
                const float f = a ? 255.0f / s[3] : 0;
                out[x] = qRgba(byte(s[0] * f), byte(s[1] * f), byte(s[2] * f), a);
            }
        }
    }

    QSize in_, out_;
    Input input_;
    int channels_;
    bool failed_ = false;
    QImage image_;
    std::vector<Column> columns_;
    std::vector<float> row_;                  // the stored row being added, reduced across
    std::deque<std::vector<float>> sums_;     // output rows from next_ on
    std::vector<std::vector<float>> spare_;
    int next_ = 0;                            // the first output row not yet written
};

}  // namespace Decoder::Reduce
