// Data-set settings; the matrix itself comes with the matrix reader.
#include "data/data.h"
#include "interp/run_state.h"
#include "interp/output.h"
#include "interp/errors.h"
#include <cstdio>
#include <cstring>

namespace zem {

int celldim = 2;
uint32_t MISSING = 65535;
int maxstate = 16;
int nblocks = 0;
unsigned char defstepmat[128] = {};
int hidden_chars = 0;
int check_only_active_taxa = 0;
char dataname[160] = "";
int nt = 0, nc = 0;
int32_t ccodetag = 0;
char** blockname = nullptr;
char** charnames = nullptr;
char* hicname = nullptr;
// The shifts of the name store live with the names (name_store.cpp).
char*** statenames = nullptr;
char** taxname = nullptr;
unsigned char use_charnames = 0;
int num_continuous_chars = 0;
char_code_rec* charcodes = nullptr;
char_code_rec* oldccodes = nullptr;
int root = 0;  // nodz lives with the tree buffer
int ntax = 0, realnt = 0, realntax = 0;
uint32_t INAPPSET = 32767;
uint8_t** matrix1 = nullptr;
uint16_t** matrix = nullptr;
uint32_t** matrix4 = nullptr;
uint8_t* ancstates1 = nullptr;
uint16_t* ancstates = nullptr;
uint32_t* ancstates4 = nullptr;
uint8_t* taxact = nullptr;
uint8_t* taxisperm = nullptr;
int datisperm = 0;
int data_type = 1;
int types_read = 0;
double* cont_scale_back = nullptr;
int cont_scale_back_chars = 0;
int allow_sankoff = 1;
uint8_t* cell1 = nullptr;
uint16_t* cell2 = nullptr;
uint32_t* cell4 = nullptr;
uint32_t* taxgroup = nullptr;
uint32_t* chargroup = nullptr;
char** taxgroupname = nullptr;
char** chargroupname = nullptr;
uint32_t taxgroupdef = 0, chargroupdef = 0;
int32_t* taxscopelist = nullptr;
int32_t* charscopelist = nullptr;
int32_t* uninf_states = nullptr;
int reading_a_new_data_set = 0;
int display_in_original_scale = 0;
int user_maxstate = 0;
int32_t sanktag = 0;
int have_block_names = 0;

// The data room's entries as the interpreter calls them.
const data_hooks_row data_hooks = {
    .restore_characters = restore_characters,
    .forget_data_labels = forget_data_labels,
};
}  // namespace zem
