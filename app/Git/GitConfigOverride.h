#pragma once

#include <QString>

/// One configuration value given to git on top of every file it reads.
struct GitConfigOverride {
    QString key;
    QString value;
    bool operator==(const GitConfigOverride &) const = default;
};
