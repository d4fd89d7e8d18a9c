#pragma once
// The file list's rows as a Qt model: the view reads the queue's TFileList directly and is told of
// every change through the list's observer, so the window keeps no copy of the rows.

#include <QAbstractTableModel>

#include "FileList.h"

// The "File Name" cell's tooltip: the whole path, then "Title: ..." and "Author: ..." when the file
// has them.
QString FileNameToolTip(const TFileRow& Row);

class TFileListModel : public QAbstractTableModel, private TFileListObserver {
  Q_OBJECT

 public:
  // The "Progress" cell's percentage as a number (0 to 100), for drawing it as a bar; no value while
  // the cell shows anything else.
  static constexpr int ProgressPercentRole = Qt::UserRole + 1;
  // What a row dragged within the list carries: the program's process id and the row's index.
  static constexpr const char* RowMimeType = "application/x-vantaro-file-row";
  // The index of the row Data carries when it comes from this program's list; -1 otherwise.
  static int DraggedRow(const QMimeData* Data);

  TFileListModel(TFileList& Files, QObject* Parent = nullptr);
  ~TFileListModel() override;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  // Only the check mark of the first column can be set: it checks or unchecks the row.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  QStringList mimeTypes() const override;
  // The dragged row's index; the window's drop moves it through the queue.
  QMimeData* mimeData(const QModelIndexList& Indexes) const override;

 private:
  void RowsAboutToBeInserted(int First, int Last) override;
  void RowsInserted() override;
  void RowsAboutToBeRemoved(int First, int Last) override;
  void RowsRemoved() override;
  void RowChanged(int Row) override;
  void RowAboutToBeMoved(int From, int To) override;
  void RowMoved() override;

  TFileList& FFiles;
};
