/*
 * Presents a TFileList to a Qt view as a flat table, and turns the list's observer calls into the
 * model's begin and end notifications. Every value is read from the list's rows when the view
 * asks, so the model holds nothing but the list reference. Each observer pair (about to insert and
 * inserted, and so on) must come in that order so that Qt's begin and end calls match. A drag
 * carries the process id with the row index, and DraggedRow accepts only data that names this
 * process.
 */
#include "FileListModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMimeData>
#include <QStyle>

// Each extra line is added only when its value is non-empty. A row with no title, author or probe
// reason gets the path alone, with no line break.
QString FileNameToolTip(const TFileRow& Row) {
  QString Text = QString::fromStdString(Row.FileName);
  if (!Row.Tags.Title.empty()) Text += "\nTitle: " + QString::fromStdString(Row.Tags.Title);
  if (!Row.Tags.Author.empty()) Text += "\nAuthor: " + QString::fromStdString(Row.Tags.Author);
  // What the probe found it cannot decode, before the row has converted (a failed row shows its
  // reason on the "Progress" cell).
  if (!Row.FailReason.empty() && Row.Progress.empty()) Text += "\n" + QString::fromStdString(Row.FailReason);
  return Text;
}

TFileListModel::TFileListModel(TFileList& Files, QObject* Parent) : QAbstractTableModel(Parent), FFiles(Files) {
  // The list has a single observer, so this replaces any earlier one. The destructor clears it
  // only while it is still this model.
  FFiles.Observer = this;
}

TFileListModel::~TFileListModel() {
  if (FFiles.Observer == this) FFiles.Observer = nullptr;
}

int TFileListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FFiles.Count(); }

int TFileListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : fcColumnCount; }

QVariant TFileListModel::data(const QModelIndex& Index, int Role) const {
  // Guards against a view asking for a row the list no longer has.
  if (!Index.isValid() || Index.row() >= FFiles.Count() || Index.column() >= fcColumnCount) return {};
  const TFileRow& Row = FFiles.Row(Index.row());
  const auto Column = static_cast<TFileColumn>(Index.column());
  switch (Role) {
    case Qt::DisplayRole:
      return QString::fromStdString(Row.Cell(Column));
    case Qt::CheckStateRole:
      if (Column == fcFileName) return Row.Checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (Column == fcFileName) return int(Qt::AlignLeft | Qt::AlignVCenter);
      return int(Qt::AlignCenter);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
      // The whole path with the file's own title and author, and why a row failed: none of it fits
      // in a narrow cell. A screen reader reads the cell's text, the path, before its description,
      // which therefore leaves the path out.
      if (Column == fcFileName) {
        const QString Tip = FileNameToolTip(Row);
        if (Role == Qt::ToolTipRole) return Tip;
        // The description is the tooltip without its first line: "a.mp4\nTitle: X" gives "Title:
        // X". A tip with no line break gives an empty string.
        const qsizetype Break = Tip.indexOf('\n');
        return Break < 0 ? QString() : Tip.mid(Break + 1);
      }
      // The Progress tip depends on the cell's word: "Skipped" shows the existing output, "Fail"
      // or "Error" shows the reason, and "Done" shows the warning.
      if (Column == fcProgress && Row.Progress == "Skipped" && !Row.OutputPath.empty())
        return "Already converted: " + QString::fromStdString(Row.OutputPath);
      if (Column == fcProgress && !Row.FailReason.empty() && (Row.Progress == "Fail" || Row.Progress == "Error"))
        return QString::fromStdString(Row.FailReason);
      if (Column == fcProgress && !Row.Warning.empty() && Row.Progress == "Done")
        return QString::fromStdString(Row.Warning);
      return {};
    case Qt::DecorationRole:
      // A "Done" that needs a look carries the warning mark beside the word.
      if (Column == fcProgress && !Row.Warning.empty() && Row.Progress == "Done")
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      return {};
    case ProgressPercentRole:
      // A negative percentage means no bar; any other value is passed on as stored.
      if (Column == fcProgress && Row.ProgressPercent >= 0) return Row.ProgressPercent;
      return {};
    default:
      return {};
  }
}

bool TFileListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.column() != fcFileName || Role != Qt::CheckStateRole) return false;
  if (Index.row() >= FFiles.Count()) return false;
  // Any state other than Checked, PartiallyChecked included, unchecks the row.
  FFiles.SetChecked(Index.row(), Value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  // Every valid cell can be dragged, but mimeData uses only the first index's row.
  Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
  if (Index.column() == fcFileName) Flags |= Qt::ItemIsUserCheckable;
  return Flags;
}

QVariant TFileListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= fcColumnCount) return {};
  if (Role == Qt::DisplayRole) return QString::fromUtf8(FileColumnCaption(static_cast<TFileColumn>(Section)));
  if (Role == Qt::TextAlignmentRole)
    return Section == fcFileName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  return {};
}

QStringList TFileListModel::mimeTypes() const { return {RowMimeType}; }

QMimeData* TFileListModel::mimeData(const QModelIndexList& Indexes) const {
  if (Indexes.isEmpty() || !Indexes.front().isValid()) return nullptr;
  // The caller takes ownership of the returned QMimeData. It carries ASCII "pid row", for example
  // "4211 7" for row 7.
  auto* const Data = new QMimeData;
  // Another Vantaro's rows are not ours to move.
  Data->setData(RowMimeType, QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                                 QByteArray::number(Indexes.front().row()));
  return Data;
}

int TFileListModel::DraggedRow(const QMimeData* Data) {
  if (!Data) return -1;
  const QList<QByteArray> Parts = Data->data(RowMimeType).split(' ');
  bool Ours = false, Read = false;
  // The process id field must parse and equal this process's id. A drag from another instance, or
  // data with a missing or extra space, gives -1.
  if (Parts.size() != 2 || Parts[0].toLongLong(&Ours) != QCoreApplication::applicationPid() || !Ours) return -1;
  const int Row = Parts[1].toInt(&Read);
  // A negative or unreadable row gives -1; the row is not checked against the list's size here.
  return Read && Row >= 0 ? Row : -1;
}

void TFileListModel::RowsAboutToBeInserted(int First, int Last) { beginInsertRows(QModelIndex(), First, Last); }

void TFileListModel::RowsInserted() { endInsertRows(); }

void TFileListModel::RowsAboutToBeRemoved(int First, int Last) { beginRemoveRows(QModelIndex(), First, Last); }

void TFileListModel::RowsRemoved() { endRemoveRows(); }

// From 2 to 5 gives Qt the destination 6; from 5 to 2 gives 2.
void TFileListModel::RowAboutToBeMoved(int From, int To) {
  // Qt names the place before which the row goes: one further when it moves down.
  beginMoveRows(QModelIndex(), From, From, QModelIndex(), To > From ? To + 1 : To);
}

void TFileListModel::RowMoved() { endMoveRows(); }

void TFileListModel::RowChanged(int Row) {
  // A notice for an index outside the list is ignored and emits nothing.
  if (Row < 0 || Row >= FFiles.Count()) return;
  // The whole row is reported, from its first column to its last.
  emit dataChanged(index(Row, 0), index(Row, fcColumnCount - 1));
}
