#pragma once
// Stored fiscal documents: the TLV reader and tag table, the text formatter,
// and the operations over the register link that read, reissue and sum up
// stored documents.
#include "protocol/tlv/block_formatter.hpp"
#include "protocol/tlv/block_reader.hpp"
#include "protocol/tlv/stored_documents.hpp"
#include "protocol/tlv/tag_table.hpp"
