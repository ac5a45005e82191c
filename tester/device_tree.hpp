#pragma once
// The tree of the Zirok devices configured in the OPOS registry: device
// classes, their Zirok devices (with a check box that records which one is
// connected) and, below each device, its values and subkeys.
#include <QString>
#include <QTreeWidget>
#include <vector>

namespace zirok::tester {

inline constexpr const char16_t* kOposRoot = u"\\SOFTWARE\\OLEforRetail\\ServiceOPOS";

// Clears the tree and lists the registry into it; an unreadable root gives an
// empty tree.
void fillDeviceTree(QTreeWidget& tree);

// Lists a key's values and subkeys into `node`. An error while listing is
// shown in a message box and ends that key's listing.
void listKey(const QString& path, QTreeWidgetItem& node);

// Which nodes carry a check mark: their positions in tree order, counted
// from 0 over all nodes, with whether each was expanded.
struct TreeMark {
    int position = 0;
    bool expanded = false;
};
std::vector<TreeMark> checkedMarks(const QTreeWidget& tree);

// Puts the marks back by position, never by name: the parent of each node is
// expanded one level, the node checked and its expanded state restored. The
// first position that no longer exists ends the restoring.
void restoreMarks(QTreeWidget& tree, const std::vector<TreeMark>& marks);

// Every node in tree order.
std::vector<QTreeWidgetItem*> nodesInOrder(const QTreeWidget& tree);

bool isDeviceNode(const QTreeWidgetItem* node);

}  // namespace zirok::tester
