/*
 * Edits rule text with a line-number gutter and a marked error line. The gutter is a child widget
 * in the viewport's left margin that hands its painting back to the editor. The editor's signals
 * keep it in step: a new block count changes the margin, and an update request scrolls or repaints
 * the numbers. The error line is held as a 1-based number, from which both the coloured line and
 * the bold number are drawn.
 */
#include "ui/widgets/rule_text_edit.h"

#include "ui/theme.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>

namespace fw {

namespace {

// Forwards its painting because the block positions it needs come from protected functions of
// QPlainTextEdit, which only the editor can call.
class Gutter : public QWidget {
public:
    explicit Gutter(RuleTextEdit* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintGutter(event); }

private:
    RuleTextEdit* m_editor;
};

}  // namespace

RuleTextEdit::RuleTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    // Has to exist before the signals are connected, since updateGutter() uses it unchecked.
    m_gutter = new Gutter(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &RuleTextEdit::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &RuleTextEdit::updateGutter);
    updateGutterWidth();
}

void RuleTextEdit::setErrorLine(int line) {
    if (line == m_errorLine) {
        return;
    }
    m_errorLine = line;
    updateErrorMark();
    m_gutter->update();
}

int RuleTextEdit::gutterWidth() const {
    const int digits = QString::number(std::max(1, blockCount())).size();
    // Measured in the regular font with 8 pixels to spare: 120 lines and a digit 8 pixels wide
    // give 8 + 3 * 8 = 32. The width grows at 10, 100 and so on.
    return 8 + fontMetrics().horizontalAdvance(u'9') * digits;
}

void RuleTextEdit::updateGutterWidth() {
    // The viewport's change of size arrives in resizeEvent(), which gives the gutter its new
    // width.
    setViewportMargins(gutterWidth(), 0, 0, 0);
}

void RuleTextEdit::updateGutter(const QRect& rect, int dy) {
    if (dy != 0) {
        m_gutter->scroll(0, dy);
    } else {
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    }
}

void RuleTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void RuleTextEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The mark's colours follow the look.
    if (event->type() == QEvent::PaletteChange) {
        updateErrorMark();
    }
}

void RuleTextEdit::updateErrorMark() {
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = document()->findBlockByNumber(m_errorLine - 1);
    if (m_errorLine > 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        const CardColors colours = errorColors(palette());
        mark.format.setBackground(colours.background);
        mark.format.setForeground(colours.text);
        // The cursor selects nothing; this property is what colours the whole width of the line.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        marks.append(mark);
    }
    setExtraSelections(marks);
}

void RuleTextEdit::paintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // Viewport coordinates serve in the gutter as they are, because both start at the same height.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        // Blocks above the damaged strip are not drawn but still advance the position and the
        // number.
        if (block.isVisible() && bottom >= event->rect().top()) {
            QFont font = this->font();
            font.setBold(number + 1 == m_errorLine);
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(0, top, m_gutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                             QString::number(number + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

}  // namespace fw
