/*
 * Builds a read-only window with one bordered card per simulation result. The constructor writes
 * the document once through a single cursor, and cardTexts() later reads the cards back from that
 * document instead of keeping a copy of the results. That works because each card is a direct
 * child frame of the root.
 */
#include "ui/dialogs/rule_simulation_result_dialog.h"

#include "ui/dialogs/dialog_seam.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

namespace fw {

RuleSimulationResultDialog::RuleSimulationResultDialog(
    const std::vector<RuleSimulationResult>& results, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rule Simulation Result"));
    resize(560, 480);

    m_view = new QTextEdit(this);
    m_view->setReadOnly(true);
    m_view->setAcceptRichText(false);
    // Has to follow setReadOnly(), which sets interaction flags of its own and would drop the
    // keyboard selection.
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setTabChangesFocus(true);
    m_view->setAccessibleName(QStringLiteral("Results"));

    QTextCursor cursor(m_view->document());
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(m_view->font().pointSizeF() * 1.25);
    cursor.insertText(QStringLiteral("Results"), heading);

    QTextFrameFormat card;
    card.setBorder(1);
    card.setBorderBrush(m_view->palette().color(QPalette::Mid));
    card.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    card.setPadding(8);
    card.setTopMargin(8);
    for (const RuleSimulationResult& result : results) {
        // insertFrame() leaves the cursor inside the new card. Without this move the next card
        // would be nested in the last one, and cardTexts() would miss it.
        cursor.movePosition(QTextCursor::End);
        cursor.insertFrame(card);
        // insertText takes the text literally: links and titles from outside are never markup.
        cursor.insertText(simulationCardText(result), QTextCharFormat());
    }
    m_view->moveCursor(QTextCursor::Start);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_view, 1);
    m_close = addCloseButton(*this, *column);
}

void RuleSimulationResultDialog::show(QWidget* parent,
                                      const std::vector<RuleSimulationResult>& results) {
    openDialog(new RuleSimulationResultDialog(results, parent), {});
}

QStringList RuleSimulationResultDialog::cardTexts() const {
    QStringList texts;
    for (const QTextFrame* frame : m_view->document()->rootFrame()->childFrames()) {
        QStringList lines;
        // Line breaks became separate blocks on insertion, so a text of two lines is read back as
        // two blocks and joined with one newline.
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            lines << it.currentBlock().text();
        }
        texts << lines.join(u'\n');
    }
    return texts;
}

}  // namespace fw
