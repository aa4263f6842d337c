#pragma once

#include <QWidget>

namespace fw {

// A line of text that acts as a link: underlined in the link colour, a pointing hand, a focus
// ring while it has the keyboard focus, and activated by a left click, by Return/Space while it
// has the focus, or by the press action of its accessible interface (role Link).
//
// It draws its text itself. A QLabel that takes the focus lays its text out as a document, and
// again for every width a layout tries while it settles; for the version line that was the
// largest part of the main window's first layout.
class LinkLabel : public QWidget {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Plain text, never read as markup.
    void setText(const QString& text);
    // Whether a line too long for the width breaks between words, growing the height it asks
    // for; otherwise it is cut at the right edge.
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // What a click does.
    void activate() { emit activated(); }

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLook();
    int textFlags() const;
    // The size the text takes when it may use `width` pixels (unbounded when negative).
    QSize textSize(int width) const;

    QString m_text;
    bool m_wordWrap = false;
};

}  // namespace fw
