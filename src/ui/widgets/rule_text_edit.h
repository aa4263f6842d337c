#pragma once

#include <QPlainTextEdit>

namespace fw {

// A plain-text field for rule text: monospace, line numbers in a gutter at its left, and one
// line that can be marked as the one a parse error is on.
class RuleTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RuleTextEdit(QWidget* parent = nullptr);

    // Marks the 1-based `line`; 0 marks none.
    void setErrorLine(int line);
    int errorLine() const { return m_errorLine; }

    int gutterWidth() const;
    void paintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateGutterWidth();
    void updateGutter(const QRect& rect, int dy);
    void updateErrorMark();

    QWidget* m_gutter = nullptr;
    int m_errorLine = 0;
};

}  // namespace fw
