#pragma once
// The small box of the caption search (Ctrl+F): the words to find, and the places where a caption
// that says them comes on screen, with their play times; choosing a place goes there.
#include "playback/chapters.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace zp {

class SearchBox : public QDialog {
    Q_OBJECT
public:
    using Search = std::function<std::vector<CaptionHit>(const QString& words)>;
    // search finds the places, timeOf gives a frame's play time as shown, go goes to a frame.
    SearchBox(QWidget* parent, Search search, std::function<QString(int frame)> timeOf,
              std::function<void(int frame)> go);

    // Searches for the words now (as typing them does).
    void setWords(const QString& words);
    QString words() const;
    // The places found, in the list's order, and the lines the list shows for them.
    const std::vector<CaptionHit>& hits() const { return m_hits; }
    QStringList shownLines() const;
    // Goes to the place of the row (as a double click or Enter on it does).
    void choose(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();

    Search m_search;
    std::function<QString(int)> m_timeOf;
    std::function<void(int)> m_go;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
    std::vector<CaptionHit> m_hits;
};

} // namespace zp
