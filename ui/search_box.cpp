/*
 * Runs the search function on each change of the words and lists the results, one row per entry of
 * m_hits. Row numbers index m_hits directly, so refresh rebuilds both together and choose turns a
 * row back into a frame. The keyboard filter on the edit and activation in the list both end in
 * choose.
 */
#include "ui/search_box.h"

#include "platform/shell.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace zp {

namespace {
constexpr int IDS_SEARCH_TITLE = 43022;
constexpr int IDS_SEARCH_PLACEHOLDER = 43023;
constexpr int IDS_SEARCH_NOTHING = 43024;
} // namespace

SearchBox::SearchBox(QWidget* parent, Search search, std::function<QString(int)> timeOf,
                     std::function<void(int)> go)
    : QDialog(parent, Qt::Tool), m_search(std::move(search)), m_timeOf(std::move(timeOf)),
      m_go(std::move(go)) {
    setWindowTitle(loadText(IDS_SEARCH_TITLE));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(loadText(IDS_SEARCH_PLACEHOLDER));
    m_edit->setClearButtonEnabled(true);
    m_list = new QListWidget(this);
    m_list->setMinimumSize(320, 160);
    layout->addWidget(m_edit);
    layout->addWidget(m_list);
    connect(m_edit, &QLineEdit::textChanged, this, &SearchBox::refresh);
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    // Enter in the words goes to the chosen place (the first when none is chosen); Up and Down
    // choose among the places without leaving the words.
    m_edit->installEventFilter(this);
}

bool SearchBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_edit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // currentRow is -1 when nothing is chosen, which becomes row 0; choose ignores it when
            // there are no hits.
            choose(std::max(0, m_list->currentRow()));
            return true;
        }
        if ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && !m_hits.empty()) {
            // Stops at both ends without wrapping: with three hits, Down on row 2 gives 3, clamped
            // back to 2.
            const int row = std::clamp(m_list->currentRow() + (k->key() == Qt::Key_Down ? 1 : -1), 0,
                                       int(m_hits.size()) - 1);
            m_list->setCurrentRow(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// setText emits textChanged only when the text differs, so the same words need an explicit refresh
// to search again.
void SearchBox::setWords(const QString& words) {
    if (m_edit->text() == words)
        refresh();
    else
        m_edit->setText(words);
}

QString SearchBox::words() const {
    return m_edit->text();
}

void SearchBox::refresh() {
    m_hits = m_search ? m_search(m_edit->text()) : std::vector<CaptionHit>{};
    m_list->clear();
    for (const CaptionHit& h : m_hits)
        m_list->addItem((m_timeOf ? m_timeOf(h.frame) + "  " : QString()) + h.text);
    if (m_hits.empty() && !m_edit->text().trimmed().isEmpty()) {
        auto* none = new QListWidgetItem(loadText(IDS_SEARCH_NOTHING), m_list);
        // Without flags the line can't be selected or activated. It has no entry in m_hits, so
        // choose would reject its row as well.
        none->setFlags(Qt::NoItemFlags);
    }
    if (!m_hits.empty()) m_list->setCurrentRow(0);
}

QStringList SearchBox::shownLines() const {
    QStringList lines;
    // Counts m_hits and not the list's rows, which leaves out the line saying nothing was found.
    for (int i = 0; i < int(m_hits.size()); ++i)
        lines << m_list->item(i)->text();
    return lines;
}

void SearchBox::choose(int row) {
    if (row < 0 || row >= int(m_hits.size())) return;
    m_list->setCurrentRow(row);
    if (m_go) m_go(m_hits[size_t(row)].frame);
}

} // namespace zp
