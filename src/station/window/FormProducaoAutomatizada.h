#pragma once
// The station window. It opens maximised and frees itself when closed.
#include <QDialog>

namespace zelta {

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(QWidget *parent = nullptr);
};

} // namespace zelta
