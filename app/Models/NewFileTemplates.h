#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

/// The file types offered by "New File..." and the contents each starts with.
namespace NewFileTemplates {

/// The twelve type titles, in menu order; a title's index is its file type.
QStringList titles();

/// `name` completed with the type's extension when it has no dot anywhere and the
/// type has one (index 1..11); otherwise `name` unchanged.
QString completedName(const QString &name, int fileType);

/// The date text the templates insert: short numeric date and short time in `locale`.
QString dateText(const QDateTime &when, const QLocale &locale = QLocale());

/// The contents of a new file of `fileType` named `name` (already completed);
/// an index outside the table gives an empty file.
QString contents(int fileType, const QString &name, const QString &date);

} // namespace NewFileTemplates
