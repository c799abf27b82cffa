; Stand-in trap handler: it only idles, and carries the names the host reads (the table's
; labels, the mailbox words) so that the build and the host have them. The handler proper
; replaces this file.
        .base   0x80000140              ; where connect loads the image

idle:   j       idle                    ; the poll loop first: JTiptr stays inside the image

        .align  4
TableIdentity:          .word 0
TableVersion:           .word 0
TableHeartbeat:         .word 0
TableState:             .word 0
TableFindings:          .word 0
TableCommandSet:        .word 0
TableCfi:               .word 0
TableBusWidth:          .word 0
TableChipSize:          .word 0
TableMaker:             .word 0
TableDevice:            .word 0
TableBlockCount:        .word 0
TableRegionCount:       .word 0
TableRegions:           .word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
TableEraseTimeoutMs:    .word 0
TableProgramTimeoutUs:  .word 0
TableCause:             .word 0

; Commands: exact words with a zero top byte.
CmdProgram      .equ    0x00000100
CmdIdentify     .equ    0x00000200
CmdErase        .equ    0x00000400
; Words the handler writes into Command: each has a non-zero top byte.
WordIdle        .equ    0xD0000001
WordBusy        .equ    0xB5000000      ; OR the command
WordDone        .equ    0xD0000001      ; OR the command
WordFailed      .equ    0xFA000000      ; OR cause << 16 OR the command
CauseNoFlash    .equ    1
CauseWordNotTaken .equ  2
CauseEraseNotDone .equ  3
CauseOutside    .equ    4
CauseLocked     .equ    5
CauseBadBase    .equ    6
CauseChipSmaller .equ   7
CauseChipBusy   .equ    8
HandlerIdentity .equ    0x5A4A5448
HandlerVersion  .equ    1
StateIdle       .equ    0x57000000
StateBusy       .equ    0x57000001
FindingsNone    .equ    0
FindingsProbing .equ    1
FindingsReady   .equ    2
FindingsNoFlash .equ    3

        .export TableIdentity, TableVersion, TableHeartbeat, TableState, TableFindings
        .export TableCommandSet, TableCfi, TableBusWidth, TableChipSize, TableMaker
        .export TableDevice, TableBlockCount, TableRegionCount, TableRegions
        .export TableEraseTimeoutMs, TableProgramTimeoutUs, TableCause
        .export CmdProgram, CmdIdentify, CmdErase
        .export WordIdle, WordBusy, WordDone, WordFailed
        .export CauseNoFlash, CauseWordNotTaken, CauseEraseNotDone, CauseOutside
        .export CauseLocked, CauseBadBase, CauseChipSmaller, CauseChipBusy
        .export HandlerIdentity, HandlerVersion, StateIdle, StateBusy
        .export FindingsNone, FindingsProbing, FindingsReady, FindingsNoFlash
