; Zelvok Jtag trap handler, for the ST20 C2/C4 core.
;
; Connect loads this image at 0x80000140 and starts it with the workspace pointer W on the
; mailbox (W = 0x80000140 + the image's length + 8). The handler idles until the host leaves a
; command in the mailbox's first word, carries it out on the NOR flash below 0x80000000 and
; reports in the same word.
;
; The mailbox, words at W:
;   +0  Command      the host writes a command last; the handler answers in it
;   +4  Dest         program: first flash address
;   +8  Source       program: must be W + 28, the buffer
;   +12 Length       program: 1..4096 bytes
;   +16 Base         the window: 0x7FF00000 (1 MB) or 0x7FE00000 (2 MB), each up to 0x80000000
;   +20 Progress     erase: blocks erased or found blank; program: bytes done
;   +24 FailAddress  the address a failure names
;   +28 Buffer       4096 bytes of program data
;
; Command words:
;   0x00000100 program, 0x00000200 identify (probe the flash), 0x00000400 erase: exact words,
;   anything else is left alone. Every word the handler writes has a non-zero top byte, so that
;   a host word landing byte by byte over it never passes through a command, and 0x00000001
;   stays the host's own idle word:
;   0xD0000001 idle (at start), 0xB5000000|cmd busy, 0xD0000001|cmd done,
;   0xFA000000|cause<<16|cmd failed (bit 0 clear, the address in FailAddress).
;
; Program writes whole bus words: a start or end that is not a multiple of the bus width
; leaves the other bytes of its word as the flash holds them (0xFF when erased), since a chip
; fails a word that asks a 0 back to 1. Words of all ones are skipped.
;
; Chips: NOR flash with the AMD/JEDEC command set (x16 bus; x8 bus with a x8/x16 part in byte
; mode or a x8-only part) or the Intel/Sharp one (x16), found by CFI; without CFI, AMD/JEDEC
; parts of 1-2 MB named by their autoselect IDs in a small table. The chip fills
; [0x80000000 - size, 0x80000000). The probe writes command cycles only inside
; 0x7FF00000..0x7FFFFFFF, inside both windows, and every probe, command and failure ends with
; the chip back in read-array mode, so that every host read sees the array.
;
; Addresses reach 0x80000000, the most negative integer: address arithmetic uses the unchecked
; sum/diff/bsub/wsub/ldnlp, comparisons of addresses are unsigned (gtu), loops count down.
; No floating point, channels, timers or interrupts.

        .base   0x80000140              ; where connect loads the image

; ---- The mailbox words and what the handler writes ----------------------------------------
CmdProgram      .equ    0x00000100
CmdIdentify     .equ    0x00000200
CmdErase        .equ    0x00000400
WordIdle        .equ    0xD0000001
WordBusy        .equ    0xB5000000      ; OR the command
WordDone        .equ    0xD0000001      ; OR the command
WordFailed      .equ    0xFA000000      ; OR cause << 16 OR the command
MailboxProgress .equ    20
MailboxFailAddress .equ 24
BufferBytes     .equ    4096

CauseNoFlash    .equ    1               ; no CFI and IDs not in the table (FailAddress 0)
CauseWordNotTaken .equ  2               ; the word that did not program
CauseEraseNotDone .equ  3               ; the first address of the block that did not erase
CauseOutside    .equ    4               ; Dest (Dest/Length outside the window, bad Source)
CauseLocked     .equ    5               ; the block that stays locked
CauseBadBase    .equ    6               ; Base (neither window)
CauseChipSmaller .equ   7               ; Base (the window is larger than the chip)
CauseChipBusy   .equ    8               ; the probe's address: busy before the probe, and stayed so

HandlerIdentity .equ    0x5A4A5448
HandlerVersion  .equ    1
StateIdle       .equ    0x57000000
StateBusy       .equ    0x57000001
FindingsNone    .equ    0
FindingsProbing .equ    1
FindingsReady   .equ    2
FindingsNoFlash .equ    3

; ---- Main's workspace ---------------------------------------------------------------------
; Main moves W down by MainLocals words at start: its locals are ldl 0..MainLocals-1 and
; mailbox word n is ldl MB+n. Subroutines take their arguments from the words call saves
; (ldl 1 = Areg, ldl 2 = Breg, ldl 3 = Creg at the call) and return a result in Areg.
MainLocals      .equ    10
MB              .equ    MainLocals
M_COMMAND       .equ    MB + 0
M_DEST          .equ    MB + 1
M_SOURCE        .equ    MB + 2
M_LENGTH        .equ    MB + 3
M_BASE          .equ    MB + 4
M_PROGRESS      .equ    MB + 5
M_FAIL          .equ    MB + 6
M_BUFFER        .equ    MB + 7
L_CMD           .equ    0               ; the command being carried out
L_WIN           .equ    1               ; the window's size in bytes
L_S             .equ    2               ; bus width - 1 (program); block size (erase)
L_P             .equ    3               ; the bus word's address (program); region slot (erase)
L_CNT           .equ    4               ; count down
L_V             .equ    5               ; the value of a word
L_K             .equ    6               ; byte lane (program); regions left (erase)
L_C             .equ    7               ; scratch; the block's address (erase)
L_ONES          .equ    8               ; a bus word of all ones
L_T             .equ    9               ; scratch

; ---- The handler's words: the table at a fixed image offset, then its own variables -------
; Reached as word offsets from 0x80000000 (mint; ldnl G_...), two bytes of operand each.
TableOffset     .equ    0x70
TW              .equ    (0x140 + TableOffset) / 4
G_IDENTITY      .equ    TW + 0
G_VERSION       .equ    TW + 1
G_HEARTBEAT     .equ    TW + 2
G_STATE         .equ    TW + 3
G_FINDINGS      .equ    TW + 4
G_CMDSET        .equ    TW + 5
G_CFI           .equ    TW + 6
G_BUSWIDTH      .equ    TW + 7          ; 0 while probing: command writes then go on both lanes
G_CHIPSIZE      .equ    TW + 8
G_MAKER         .equ    TW + 9
G_DEVICE        .equ    TW + 10
G_BLOCKCOUNT    .equ    TW + 11
G_REGIONCOUNT   .equ    TW + 12
G_REGIONS       .equ    TW + 13         ; 4 x (start offset, block size, block count)
G_ERASEMS       .equ    TW + 25
G_PROGUS        .equ    TW + 26
G_CAUSE         .equ    TW + 27
G_CB            .equ    TW + 28         ; 0x7FF00000: where the probe and command cycles go
G_U1            .equ    TW + 29         ; AMD: the first unlock address (555 in the chip's terms)
G_U2            .equ    TW + 30         ; AMD: the second unlock address (2AA)
G_QS            .equ    TW + 31         ; bytes between query (and ID) words as the CPU sees them
G_TOP           .equ    TW + 32         ; 1: top-boot AMD chip, its CFI regions listed reversed
G_CHIPBASE      .equ    TW + 33         ; 0x80000000 - size
G_FAILADDR      .equ    TW + 34         ; the failing address a routine found
G_WAITED        .equ    TW + 35         ; 1: the probe has waited for a busy status once

; Bounds of the waits, in passes. A pass is a read, the heartbeat and the count: 27 to 34
; instructions. Each bound must outlast the data sheets' maxima (a word 300 us, a block 15 s)
; on the fastest CPU these boards have, about 100 MIPS with no time for the bus at all, so
; that only a chip that never finishes ends one; at the 20 MIPS of the simulated board they
; last five times as long.
ProgramBound    .equ    0x100000        ; 0.28 s at 100 MIPS
EraseBound      .equ    0x10000000      ; 72 s at 100 MIPS
BusyBound       .equ    0x4000000       ; 18 s at 100 MIPS: an interrupted erase still running

; Without CFI: the table's timing, the Am29LV040B data sheet's maxima (15 s a sector, 300 us).
DefaultEraseTimeoutMs   .equ 15000
DefaultProgramTimeoutUs .equ 300

; AMD status bits (data polling) and the Intel status register.
DQ7             .equ    0x80            ; AMD: complement of the data's bit 7 until done; SR.7 ready
DQ6             .equ    0x40            ; AMD: toggles on every read while busy
DQ5             .equ    0x20            ; AMD: time limit exceeded
SrLocked        .equ    0x02            ; SR.1: block locked
SrErrors        .equ    0x38            ; SR.5 erase error, SR.4 program error, SR.3 VPP low

; ---- Start and the poll loop: first in the image, so that JTiptr lies in the window connect
; checks (0x80000100 < JTiptr < 0x80000300) whenever the handler idles ----------------------
start:
        ajw     -MainLocals             ; main's locals below the mailbox
        ldc     WordIdle
        stl     M_COMMAND               ; a command left in RAM by an earlier session: not run
        ldc     HandlerIdentity         ; written by the running handler (0 in the file), so
        mint                            ;   that a host sees code run, not a copy of the image
        stnl    G_IDENTITY
        ldc     HandlerVersion
        mint
        stnl    G_VERSION
        ldc     FindingsNone            ; probe again after every start: the chip may differ
        mint
        stnl    G_FINDINGS
        ldc     StateIdle
        mint
        stnl    G_STATE
        mint                            ; 0x80000000 - 1 MB: the probe's address, inside both
        ldc     0x100000                ;   windows
        diff
        mint
        stnl    G_CB
idle:
        mint                            ; heartbeat: the host sees the loop run
        ldnl    G_HEARTBEAT
        ldc     1
        sum                             ; unchecked: it wraps
        mint
        stnl    G_HEARTBEAT
        ldl     M_COMMAND               ; each test reads the word once: only an exact word
        eqc     CmdProgram              ;   is taken, never a half-written one
        cj      idle_identify
        ldc     CmdProgram
        stl     L_CMD
        j       take
idle_identify:
        ldl     M_COMMAND
        eqc     CmdIdentify
        cj      idle_erase
        ldc     CmdIdentify
        stl     L_CMD
        j       take
idle_erase:
        ldl     M_COMMAND
        eqc     CmdErase
        cj      idle
        ldc     CmdErase
        stl     L_CMD
        j       take

; ---- The table: fixed offsets the host reads at 0x80000140 + offset ------------------------
        .org    TableOffset
TableIdentity:          .word 0         ; HandlerIdentity once running
TableVersion:           .word 0         ; HandlerVersion once running
TableHeartbeat:         .word 0         ; + 1 on every idle pass and every wait pass
TableState:             .word 0         ; StateIdle or StateBusy
TableFindings:          .word 0         ; Findings...
TableCommandSet:        .word 0         ; 2 AMD/JEDEC, 1 or 3 Intel/Sharp
TableCfi:               .word 0         ; 1 found by CFI, 0 from the ID table
TableBusWidth:          .word 0         ; bytes
TableChipSize:          .word 0         ; bytes
TableMaker:             .word 0
TableDevice:            .word 0
TableBlockCount:        .word 0
TableRegionCount:       .word 0
TableRegions:           .word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   ; address order
TableEraseTimeoutMs:    .word 0
TableProgramTimeoutUs:  .word 0
TableCause:             .word 0         ; the last failure's cause, 0 after a success
; The handler's own variables (G_CB .. G_WAITED).
                        .word 0, 0, 0, 0, 0, 0, 0, 0

; ---- Taking a command ----------------------------------------------------------------------
HandlerCode:                            ; the code after the table, never written
take:                                   ; L_CMD: the command
        ldc     StateBusy
        mint
        stnl    G_STATE
        ldc     WordBusy
        ldl     L_CMD
        or
        stl     M_COMMAND
        ldc     0
        stl     M_PROGRESS
        ldc     0
        stl     M_FAIL
        ldc     0
        mint
        stnl    G_CAUSE
        mint                            ; probe once, after the host has set up the memory
        ldnl    G_FINDINGS              ;   interface: on the first command
        eqc     FindingsReady
        cj      probe
probed:
        ldl     L_CMD
        eqc     CmdIdentify
        cj      window
        j       done

; Both windows end at 0x80000000; the chip must cover the whole window.
window:
        mint
        ldl     M_BASE
        diff                            ; 0x80000000 - Base
        stl     L_WIN
        ldl     L_WIN
        eqc     0x100000
        cj      window_2m
        j       window_fits
window_2m:
        ldl     L_WIN
        eqc     0x200000
        cj      window_bad
window_fits:
        ldl     L_WIN
        mint
        ldnl    G_CHIPSIZE
        gtu                             ; window > chip
        cj      window_ok
        ldl     M_BASE
        ldc     CauseChipSmaller
        stl     L_T
        stl     M_FAIL
        j       fail
window_bad:
        ldl     M_BASE
        ldc     CauseBadBase
        stl     L_T
        stl     M_FAIL
        j       fail
window_ok:
        ldl     L_CMD
        eqc     CmdProgram
        cj      erase
        j       program

; ---- The end of every command: chip to read-array mode, then the answer --------------------
done:
        call    reset
        ldc     StateIdle               ; the state first: a host that sees the answer sees it
        mint
        stnl    G_STATE
        ldc     WordDone
        ldl     L_CMD
        or
        stl     M_COMMAND
        j       idle

fail:                                   ; L_T: the cause; FailAddress already set
        ldl     L_T
        mint
        stnl    G_CAUSE
        call    reset
        ldc     StateIdle
        mint
        stnl    G_STATE
        ldl     L_T
        ldc     16
        shl
        ldc     WordFailed
        or
        ldl     L_CMD
        or
        stl     M_COMMAND               ; bit 0 clear: never taken for done
        j       idle

; ---- Program: Length bytes from the buffer to Dest -----------------------------------------
program:
        ldl     M_SOURCE                ; the data only ever comes from the buffer
        ldlp    M_BUFFER
        diff
        cj      program_length
        j       program_outside
program_length:
        ldl     M_LENGTH                ; 1..4096: Length - 1 (unchecked) unsigned <= 4095
        ldc     1
        diff
        ldc     BufferBytes - 1
        gtu
        cj      program_dest
        j       program_outside
program_dest:
        ldl     M_DEST                  ; offset in the window, unsigned: Dest below Base
        ldl     M_BASE                  ;   gives a huge one
        diff
        stl     L_C
        ldl     L_WIN
        ldl     L_C
        gtu                             ; window > offset
        cj      program_outside
        ldl     M_LENGTH
        ldl     L_WIN
        ldl     L_C
        diff
        gtu                             ; Length > what is left of the window
        cj      program_inside
program_outside:
        ldl     M_DEST
        ldc     CauseOutside
        stl     L_T
        stl     M_FAIL
        j       fail
program_inside:
        mint
        ldnl    G_BUSWIDTH
        adc     -1
        stl     L_S                     ; 0 (x8) or 1 (x16)
        ldc     0x100
        ldl     L_S
        ldc     3
        shl
        shl
        adc     -1
        stl     L_ONES                  ; 0xFF or 0xFFFF
        ldl     M_DEST
        ldl     L_S
        not
        and
        stl     L_P                     ; the first bus word
        ldl     M_DEST                  ; bus words: (Dest's lane + Length + s) >> s
        ldl     L_S
        and
        ldl     M_LENGTH
        sum
        ldl     L_S
        sum
        ldl     L_S
        shr
        stl     L_CNT
program_word:
        ldc     0                       ; the word from its lanes, highest first; a lane
        stl     L_V                     ;   outside Dest..Dest+Length-1 keeps what the flash
        ldl     L_S                     ;   holds (0xFF when erased): a chip reports a 1
        stl     L_K                     ;   programmed over a 0 as a failure
program_lane:
        ldl     L_V
        ldc     8
        shl
        stl     L_V
        ldl     L_P
        ldl     L_K
        sum
        ldl     M_DEST
        diff
        stl     L_C                     ; index into the buffer, unsigned
        ldl     M_LENGTH
        ldl     L_C
        gtu
        cj      program_ff
        ldl     L_C
        ldlp    M_BUFFER
        bsub
        lb
        stl     L_T
        j       program_or
program_ff:
        ldl     L_P
        ldl     L_K
        sum
        call    oldbyte
        stl     L_T
program_or:
        ldl     L_T
        ldl     L_V
        or
        stl     L_V
        ldl     L_K
        cj      program_value
        ldl     L_K
        adc     -1
        stl     L_K
        j       program_lane
program_value:
        ldl     L_V                     ; all ones: nothing to program
        ldl     L_ONES
        diff
        cj      program_next
        ldl     L_V
        ldl     L_P
        call    progword
        dup
        cj      program_next
        mint
        ldnl    G_FAILADDR
        rev
        stl     L_T
        stl     M_FAIL
        j       fail
program_next:
        ldl     L_P
        mint
        ldnl    G_BUSWIDTH
        bsub                            ; unchecked: the last word ends at 0x80000000
        stl     L_P
        ldl     L_P                     ; Progress: bytes done, at most Length
        ldl     M_DEST
        diff
        stl     L_C
        ldl     L_C
        ldl     M_LENGTH
        gtu
        cj      program_progress
        ldl     M_LENGTH
        stl     L_C
program_progress:
        ldl     L_C
        stl     M_PROGRESS
        ldl     L_CNT
        adc     -1
        dup
        stl     L_CNT
        cj      done
        j       program_word

; ---- Erase: every block of the window, in address order ------------------------------------
erase:
        mint
        ldnlp   G_REGIONS
        stl     L_P
        mint
        ldnl    G_REGIONCOUNT
        stl     L_K
erase_region:
        mint
        ldnl    G_CHIPBASE
        ldl     L_P
        ldnl    0
        sum
        stl     L_C                     ; the region's first block
        ldl     L_P
        ldnl    1
        stl     L_S                     ; block size
        ldl     L_P
        ldnl    2
        stl     L_CNT                   ; blocks
erase_block:
        ldl     M_BASE                  ; below the window (a 1 MB window on a 2 MB chip)
        ldl     L_C
        gtu
        cj      erase_inside
        j       erase_next
erase_inside:
        ldl     L_S                     ; a blank block is skipped, and counted
        ldl     L_C
        call    blank
        cj      erase_it
        j       erase_count
erase_it:
        ldl     L_S
        ldl     L_C
        call    erblock
        dup
        cj      erase_count
        mint
        ldnl    G_FAILADDR
        rev
        stl     L_T
        stl     M_FAIL
        j       fail
erase_count:
        ldl     M_PROGRESS
        adc     1
        stl     M_PROGRESS
erase_next:
        ldl     L_C
        ldl     L_S
        sum                             ; unchecked: the last block ends at 0x80000000
        stl     L_C
        ldl     L_CNT
        adc     -1
        dup
        stl     L_CNT
        cj      erase_region_next
        j       erase_block
erase_region_next:
        ldl     L_P
        ldnlp   3
        stl     L_P
        ldl     L_K
        adc     -1
        dup
        stl     L_K
        cj      done
        j       erase_region

; ---- Probe: what chip, which bus, which blocks ---------------------------------------------
; In this order, each step back in read-array mode before the next: wait while an AMD chip
; toggles DQ6 (an erase interrupted by a reset of the CPU alone); CFI on a x16 bus; a x16
; part without CFI by its autoselect IDs; CFI on a x8 bus, a x8/x16 part in byte mode, then
; a x8-only part. Nothing answering: an Intel chip may still be busy (status 70, SR.7), then
; all once more. A x16 chip meets byte writes only when nothing else answered.
probe:
        ldc     FindingsProbing
        mint
        stnl    G_FINDINGS
        ldc     0
        mint
        stnl    G_WAITED
        ldc     0                       ; command writes on both lanes until the width is known
        mint
        stnl    G_BUSWIDTH
        ldc     0
        mint
        stnl    G_CMDSET
        ldc     12                      ; no regions from an earlier probe
        stl     L_CNT
probe_clear:
        ldc     0
        ldl     L_CNT
        adc     -1
        dup
        stl     L_CNT
        mint
        ldnlp   G_REGIONS
        wsub
        stnl    0
        ldl     L_CNT
        cj      probe_toggle_start
        j       probe_clear

; An erase interrupted by a reset of the CPU alone may still run. AMD: DQ6 toggles on every
; read while it does.
probe_toggle_start:
        ldc     BusyBound
        stl     L_CNT
probe_toggle:
        mint
        ldnl    G_CB
        lb
        mint
        ldnl    G_CB
        lb
        xor
        ldc     DQ6
        and
        cj      probe_ready
        mint                            ; DQ5: the chip gave up (over its time limit) and
        ldnl    G_CB                    ;   toggles until a reset, which probe_ready sends
        lb
        ldc     DQ5
        and
        cj      probe_toggle_more
        j       probe_ready
probe_toggle_more:
        call    beat
        ldl     L_CNT
        adc     -1
        dup
        stl     L_CNT
        cj      probe_busy
        j       probe_toggle
probe_busy:
        mint
        ldnl    G_CB
        ldc     CauseChipBusy
        stl     L_T
        stl     M_FAIL
        j       probe_fail

; An AMD chip left in unlock bypass (by a tool stopped in the middle of a write) ignores F0,
; the query and the unlock cycles: 90 then 00 leave the bypass. The 16-bit 0090 is that pair
; of byte cycles on a x8 bus, and 90 on a x16 one, where the 00 after it completes the pair.
; To a chip not in the bypass these are a wrong cycle (AMD) or an ID mode and an unknown
; command (Intel), which the reset after them ends.
probe_ready:
        ldc     0x0090
        mint
        ldnl    G_CB
        ss
        ldc     0x0000
        mint
        ldnl    G_CB
        ss
        call    reset
probe_detect:

; CFI on a x16 bus: 98 at word 0x55 (byte offset 0xAA); the query word n at byte offset 2n,
; its data on DQ0-7. On a x8 bus this 16-bit write is two byte cycles, the second one at 0xAB
; a wrong cycle, and the chip goes back to reading its array.
        ldc     2
        mint
        stnl    G_QS
        ldc     0x98                    ; 55 <- 98: CFI query
        ldc     0xAA
        call    cmd
        call    isqry
        cj      probe_ids16
        ldc     0x554                   ; x16: 555 <- AA at byte offset 0xAAA, 2AA <- 55 at 0x554
        ldc     0xAAA
        ldc     2
        call    setbus
        j       probe_cfi

; No x16 CFI: an AMD/JEDEC x16 part without it, by its autoselect IDs. On a x8 bus each
; 16-bit unlock cycle is two byte cycles, the second one wrong: nothing happens there.
probe_ids16:
        call    reset
        ldc     0
        mint
        stnl    G_CFI
        ldc     2
        mint
        stnl    G_CMDSET
        ldc     0x554
        ldc     0xAAA
        ldc     2
        call    setbus
        call    ids
        mint
        ldnl    G_MAKER
        ldc     16
        shl
        mint
        ldnl    G_DEVICE
        or
        stl     L_V                     ; maker << 16 | device
        ldc     idtable - probe_idtable
        ldpi
probe_idtable:
        stl     L_P
        ldc     IdRows
        stl     L_CNT
probe_idrow:
        ldl     L_P
        ldnl    0
        ldl     L_V
        diff
        cj      probe_known
        ldl     L_P
        ldnlp   2
        stl     L_P
        ldl     L_CNT
        adc     -1
        dup
        stl     L_CNT
        cj      probe_x8
        j       probe_idrow

; CFI on a x8 bus, with byte cycles: a x8/x16 part in byte mode takes 98 at byte 0xAA and
; gives query word n at byte offset 2n; a x8-only part takes it at 0x55, word n at n.
probe_x8:
        ldc     0                       ; width 1 from here: the command bytes go as bytes
        ldc     0
        ldc     1
        call    setbus
        ldc     0x98                    ; AA <- 98 (byte mode)
        ldc     0xAA
        call    cmd
        call    isqry
        cj      probe_x8only
        ldc     0x555                   ; byte mode: AAA <- AA, 555 <- 55
        ldc     0xAAA
        ldc     1
        call    setbus
        j       probe_cfi
probe_x8only:
        call    reset
        ldc     1
        mint
        stnl    G_QS
        ldc     0x98                    ; 55 <- 98 (x8-only)
        ldc     0x55
        call    cmd
        call    isqry
        cj      probe_unknown
        ldc     0x2AA                   ; x8-only: 555 <- AA, 2AA <- 55
        ldc     0x555
        ldc     1
        call    setbus
        j       probe_cfi

; Nothing answered. An Intel/Sharp chip still busy with an interrupted erase ignores the
; query and shows its status, SR.7 clear, at every read: read status (70), wait for SR.7 and
; probe once more. AMD parts ignore 70 and go on reading their array.
probe_unknown:
        mint
        ldnl    G_WAITED
        cj      probe_status
        j       probe_noflash           ; waited once already: what answered is no known flash
probe_status:
        ldc     1
        mint
        stnl    G_WAITED
        mint                            ; a busy Intel chip gave its status for both ID reads,
        ldnl    G_MAKER                 ;   the same word at every address; a chip that gave
        mint                            ;   two different IDs answered autoselect and is not
        ldnl    G_DEVICE                ;   busy, only not in the table: no flash, at once
        diff
        cj      probe_status_read
        j       probe_noflash
probe_status_read:
        ldc     0                       ; the command on both lanes again
        mint
        stnl    G_BUSWIDTH
        ldc     0x70                    ; X <- 70: Intel read status
        ldc     0
        call    cmd
        mint
        ldnl    G_CB
        lb
        ldc     DQ7
        and
        cj      probe_status_wait
        call    reset
        j       probe_noflash           ; ready, or array data: no busy chip
probe_status_wait:
        ldc     BusyBound
        mint
        ldnl    G_CB
        call    srwait
        cj      probe_stays_busy
        call    reset
        j       probe_detect
probe_stays_busy:
        mint
        ldnl    G_CB
        ldc     CauseChipBusy
        stl     L_T
        stl     M_FAIL
        j       probe_fail
probe_noflash:
        ldc     0
        ldc     CauseNoFlash
        stl     L_T
        stl     M_FAIL
        j       probe_fail

probe_cfi:
        ldc     1
        mint
        stnl    G_CFI
        ldc     0x13                    ; primary command set
        call    q16
        mint
        stnl    G_CMDSET
        ldc     0x27                    ; device size 2^n bytes
        call    qb
        ldc     1
        rev
        shl
        mint
        stnl    G_CHIPSIZE
        ldc     0x21                    ; block erase: typical 2^n ms, maximum 2^m times that
        call    qb
        stl     L_V
        ldc     0x25
        call    qb
        ldl     L_V
        sum
        ldc     1
        rev
        shl
        mint
        stnl    G_ERASEMS
        ldc     0x1F                    ; word program: typical 2^n us, maximum 2^m times that
        call    qb
        stl     L_V
        ldc     0x23
        call    qb
        ldl     L_V
        sum
        ldc     1
        rev
        shl
        mint
        stnl    G_PROGUS
        ldc     0                       ; the boot flag: AMD's vendor table (at the word
        mint                            ;   offset in 0x15), its offset 0x0F: 2 bottom, 3 top.
        stnl    G_TOP                   ;   A top-boot chip lists its regions smallest first.
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      probe_regions
        ldc     0x15
        call    q16
        adc     0x0F
        call    qb
        eqc     3
        mint
        stnl    G_TOP
probe_regions:
        ldc     0x2C                    ; erase-block regions: 1..4 kept
        call    qb
        stl     L_CNT
        ldl     L_CNT
        cj      probe_nolayout
        ldl     L_CNT
        ldc     4
        gtu
        cj      probe_region_count
        ldc     4
        stl     L_CNT
probe_region_count:
        ldl     L_CNT
        mint
        stnl    G_REGIONCOUNT
        ldc     0
        stl     L_K
probe_region:
        ldl     L_K                     ; region i at 0x2D + 4i: blocks - 1, then size / 256
        ldc     4
        prod
        adc     0x2D
        stl     L_C
        ldl     L_C
        adc     2
        call    q16
        ldc     8
        shl
        stl     L_S
        ldl     L_C
        call    q16
        adc     1
        stl     L_V
        ldl     L_V
        ldl     L_S
        ldl     L_K
        call    put
        ldl     L_K
        adc     1
        stl     L_K
        ldl     L_K
        ldl     L_CNT
        diff
        cj      probe_width
        j       probe_region
probe_nolayout:
        ldc     0
        ldc     CauseNoFlash
        stl     L_T
        stl     M_FAIL
        j       probe_fail

; Out of query mode, the IDs. An AMD chip found on a x16 bus could still be a x8/x16 part
; in byte mode on a x8 bus that took the query: its 16-bit unlock cycles would then be two
; byte cycles each, the second one wrong, and the maker and device words would read as the
; array does. Both words are compared: an array that merely starts with the maker's ID (a
; small number such as 0001) must not turn a x16 chip into a x8 one.
probe_width:
        call    reset
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      probe_ids
        mint
        ldnl    G_BUSWIDTH
        eqc     2
        cj      probe_ids
        mint
        ldnl    G_CB
        ls
        stl     L_V                     ; the array where ids reads the maker
        ldc     2
        mint
        ldnl    G_CB
        bsub
        ls
        stl     L_T                     ; and where it reads the device (QS = 2)
        call    ids
        mint
        ldnl    G_MAKER
        ldl     L_V
        diff
        cj      probe_width_device
        j       probe_map
probe_width_device:
        mint
        ldnl    G_DEVICE
        ldl     L_T
        diff
        cj      probe_byte_mode
        j       probe_map
probe_byte_mode:
        ldc     0x555
        ldc     0xAAA
        ldc     1
        call    setbus
probe_ids:
        call    ids
        j       probe_map

probe_known:
        ldl     L_P
        ldnl    1
        stl     L_V                     ; bit 0: top boot; bits 8..: log2 of the size
        ldl     L_V
        ldc     1
        and
        mint
        stnl    G_TOP
        ldc     1
        ldl     L_V
        ldc     8
        shr
        shl
        mint
        stnl    G_CHIPSIZE
        ldc     DefaultEraseTimeoutMs
        mint
        stnl    G_ERASEMS
        ldc     DefaultProgramTimeoutUs
        mint
        stnl    G_PROGUS
        ldc     4
        mint
        stnl    G_REGIONCOUNT
        ldc     1                       ; these parts' sectors as CFI lists them, boot end
        ldc     0x4000                  ;   first: 16K, 2 x 8K, 32K, then 64K ones
        ldc     0
        call    put
        ldc     2
        ldc     0x2000
        ldc     1
        call    put
        ldc     1
        ldc     0x8000
        ldc     2
        call    put
        mint
        ldnl    G_CHIPSIZE
        ldc     16
        shr
        adc     -1
        ldc     0x10000
        ldc     3
        call    put

; The regions in address order: their start offsets, the block count, the chip's base.
probe_map:
        mint
        mint
        ldnl    G_CHIPSIZE
        diff
        mint
        stnl    G_CHIPBASE
        ldc     0
        stl     L_V                     ; start offset
        ldc     0
        stl     L_T                     ; blocks
        mint
        ldnlp   G_REGIONS
        stl     L_P
        mint
        ldnl    G_REGIONCOUNT
        stl     L_CNT
probe_map_region:
        ldl     L_V
        ldl     L_P
        stnl    0
        ldl     L_P
        ldnl    2
        ldl     L_T
        sum
        stl     L_T
        ldl     L_P
        ldnl    1
        ldl     L_P
        ldnl    2
        prod
        ldl     L_V
        sum
        stl     L_V
        ldl     L_P
        ldnlp   3
        stl     L_P
        ldl     L_CNT
        adc     -1
        dup
        stl     L_CNT
        cj      probe_mapped
        j       probe_map_region
probe_mapped:
        ldl     L_T
        mint
        stnl    G_BLOCKCOUNT
        ldc     FindingsReady
        mint
        stnl    G_FINDINGS
        j       probed

probe_fail:                             ; L_T: the cause; FailAddress already set
        ldc     FindingsNoFlash
        mint
        stnl    G_FINDINGS
        j       fail

; Chips without CFI, by autoselect IDs: maker << 16 | device, then bit 0 top boot and the
; log2 of the size in bits 8 and up.
IdRows          .equ    8
        .align  4
idtable:
        .word   0x000122DA, 0x1401      ; Am29LV800BT, 1 MB top boot (Am29LV800B data sheet)
        .word   0x0001225B, 0x1400      ; Am29LV800BB, 1 MB bottom boot (Am29LV800B data sheet)
        .word   0x000122C4, 0x1501      ; Am29LV160DT, 2 MB top boot (Am29LV160D Table 9)
        .word   0x00012249, 0x1500      ; Am29LV160DB, 2 MB bottom boot (Am29LV160D Table 9)
        .word   0x002022C4, 0x1501      ; M29W160ET, 2 MB top boot (M29W160E data sheet)
        .word   0x00202249, 0x1500      ; M29W160EB, 2 MB bottom boot (M29W160E data sheet)
        .word   0x002022D7, 0x1401      ; M29W800DT, 1 MB top boot (M29W800D data sheet)
        .word   0x0020225B, 0x1400      ; M29W800DB, 1 MB bottom boot (M29W800D data sheet)

; ---- Subroutines ---------------------------------------------------------------------------

; beat: the heartbeat, on every pass of a wait.
beat:
        mint
        ldnl    G_HEARTBEAT
        ldc     1
        sum
        mint
        stnl    G_HEARTBEAT
        ret

; cyc (A address, B value): one write cycle of the chip's width.
cyc:
        mint
        ldnl    G_BUSWIDTH
        eqc     1
        cj      cyc_16
        ldl     2
        ldl     1
        sb
        ret
cyc_16:
        ldl     2
        ldl     1
        ss
        ret

; setbus (A bus width, B first unlock offset, C second unlock offset): the bus width and
; the AMD unlock addresses, both offsets from the probe's address.
setbus:
        ldl     1
        mint
        stnl    G_BUSWIDTH
        ldl     2
        mint
        ldnl    G_CB
        bsub
        mint
        stnl    G_U1
        ldl     3
        mint
        ldnl    G_CB
        bsub
        mint
        stnl    G_U2
        ret

; rd (A address): one read of the chip's width (16 bits while the width is unknown).
rd:
        mint
        ldnl    G_BUSWIDTH
        eqc     1
        cj      rd_16
        ldl     1
        lb
        ret
rd_16:
        ldl     1
        ls
        ret

; cmd (A offset from the probe's address, B command byte): a single-cycle command. While the
; width is unknown the byte goes on both lanes: one cycle on a x16 bus (DQ8-15 are not
; decoded in command cycles), the same command twice on a x8 bus.
cmd:
        mint
        ldnl    G_BUSWIDTH
        cj      cmd_both
        ldl     2
        ldl     1
        mint
        ldnl    G_CB
        bsub
        call    cyc
        ret
cmd_both:
        ldl     2
        ldc     0x101
        prod
        ldl     1
        mint
        ldnl    G_CB
        bsub
        ss
        ret

; unlock (A command byte): AMD 555 <- AA, 2AA <- 55, 555 <- command.
unlock:
        ldc     0xAA                    ; first unlock cycle
        mint
        ldnl    G_U1
        call    cyc
        ldc     0x55                    ; second unlock cycle
        mint
        ldnl    G_U2
        call    cyc
        ldl     1
        mint
        ldnl    G_U1
        call    cyc
        ret

; reset: back to read-array mode whatever the chip was doing: AMD X <- F0 (and, known AMD,
; the three-cycle form after autoselect or a DQ5 error); Intel 50 (clear status), FF (read
; array). Each is an unknown first cycle to the other command set, which leaves it reading.
reset:
        ldc     0xF0
        ldc     0
        call    cmd
        mint
        ldnl    G_FINDINGS
        eqc     FindingsReady
        cj      reset_intel
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      reset_intel
        ldc     0xF0
        call    unlock
reset_intel:
        ldc     0x50
        ldc     0
        call    cmd
        ldc     0xFF
        ldc     0
        call    cmd
        ret

; qb (A query word offset): the query byte at the probe's address + offset * stride.
qb:
        ldl     1
        mint
        ldnl    G_QS
        prod
        mint
        ldnl    G_CB
        bsub
        lb
        ret

; q16 (A query word offset): two query bytes, low first.
q16:
        ajw     -1
        ldl     2
        adc     1
        call    qb
        stl     0
        ldl     2
        call    qb
        ldl     0
        ldc     8
        shl
        or
        ajw     1
        ret

; isqry: 1 when the query bytes 0x10..0x12 read "QRY".
isqry:
        ldc     0x10
        call    qb
        eqc     0x51                    ; 'Q'
        cj      isqry_no
        ldc     0x11
        call    qb
        eqc     0x52                    ; 'R'
        cj      isqry_no
        ldc     0x12
        call    qb
        eqc     0x59                    ; 'Y'
        ret
isqry_no:
        ldc     0
        ret

; ids: maker and device by the chip's ID command (AMD autoselect 90 after the unlock
; cycles, Intel read identifier 90), the device one ID word after the maker; then reset.
ids:
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      ids_intel
        ldc     0x90
        call    unlock
        j       ids_read
ids_intel:
        ldc     0x90
        ldc     0
        call    cmd
ids_read:
        mint
        ldnl    G_CB
        call    rd
        mint
        stnl    G_MAKER
        mint
        ldnl    G_QS
        mint
        ldnl    G_CB
        bsub
        call    rd
        mint
        stnl    G_DEVICE
        call    reset
        ret

; oldbyte (A address): the flash's byte there, read as array (Intel: FF first, since a
; program leaves the chip reading its status).
oldbyte:
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      oldbyte_intel
        ldl     1
        lb
        ret
oldbyte_intel:
        ldc     0xFF                    ; read array, at the bus word holding the byte
        ldl     1
        ldc     1
        not
        and
        call    cyc
        ldl     1
        lb
        ret

; put (A region index i in CFI order, B block size, C block count): into the region slot of
; address order, slot N-1-i on a top-boot chip.
put:
        mint                            ; slot = i XOR (mask AND (i XOR (N-1-i))),
        ldnl    G_REGIONCOUNT           ;   mask all ones on a top-boot chip
        adc     -1
        ldl     1
        diff
        ldl     1
        xor
        ldc     0
        mint
        ldnl    G_TOP
        diff
        and
        ldl     1
        xor
        ldc     3
        prod
        mint
        ldnlp   G_REGIONS
        wsub
        dup
        ldl     2
        rev
        stnl    1
        ldl     3
        rev
        stnl    2
        ret

; blank (A address, B size): 1 when every word of the block reads all ones.
blank:
        call    beat                    ; a 64 KB block takes about 8 ms to read
        ajw     -1
        ldl     3
        ldc     2
        shr
        stl     0                       ; words left
blank_word:
        ldl     0
        adc     -1
        dup
        stl     0
        ldl     2
        wsub
        ldnl    0
        not
        cj      blank_ones
        ldc     0
        ajw     1
        ret
blank_ones:
        ldl     0
        cj      blank_yes
        j       blank_word
blank_yes:
        ldc     1
        ajw     1
        ret

; srwait (A address, B bound): the Intel status once SR.7 (ready) is set; 0 when the bound
; ran out. The status latches at each read, so every pass reads again.
srwait:
        ldl     1
        call    rd
        dup
        ldc     DQ7
        and
        cj      srwait_more
        ret
srwait_more:
        call    beat
        ldl     2
        adc     -1
        dup
        stl     2
        cj      srwait_out
        j       srwait
srwait_out:
        ldc     0
        ret

; progword (A address, B value): program one bus word and wait for it. Areg: 0, or the cause
; with its address in G_FAILADDR.
PW_COUNT        .equ    0
PW_READ         .equ    1
PW_ADDR         .equ    3
PW_VALUE        .equ    4
progword:
        ajw     -2
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      progword_intel
        ldc     0xA0                    ; 555 <- AA, 2AA <- 55, 555 <- A0: program
        call    unlock
        ldl     PW_VALUE                ; PA <- PD
        ldl     PW_ADDR
        call    cyc
        ldc     ProgramBound
        stl     PW_COUNT
progword_poll:                          ; DQ7 reads the complement of the data's bit 7 until done
        ldl     PW_ADDR
        call    rd
        stl     PW_READ
        ldl     PW_READ
        ldl     PW_VALUE
        xor
        ldc     DQ7
        and
        cj      progword_check
        ldl     PW_READ
        ldc     DQ5
        and
        cj      progword_more
        ldl     PW_ADDR                 ; DQ5: over time. DQ7 may have changed with it:
        call    rd                      ;   read once more before calling it a failure
        ldl     PW_VALUE
        xor
        ldc     DQ7
        and
        cj      progword_check
        j       progword_fail
progword_more:
        call    beat
        ldl     PW_COUNT
        adc     -1
        dup
        stl     PW_COUNT
        cj      progword_fail
        j       progword_poll
progword_check:                         ; programming only clears bits: a 0 that should be a
        ldl     PW_ADDR                 ;   1 stays 0 without any status telling
        call    rd
        ldl     PW_VALUE
        diff
        cj      progword_ok
progword_fail:
        ldl     PW_ADDR
        mint
        stnl    G_FAILADDR
        ldc     CauseWordNotTaken
        ajw     2
        ret
progword_ok:
        ldc     0
        ajw     2
        ret
progword_intel:
        ldl     PW_ADDR                 ; the word's block, locked at power-up on C3 parts
        call    unlockblk
        ldc     0x40                    ; program setup
        ldl     PW_ADDR
        call    cyc
        ldl     PW_VALUE                ; WA <- WD
        ldl     PW_ADDR
        call    cyc
        ldc     ProgramBound
        ldl     PW_ADDR
        call    srwait
        stl     PW_READ
        ldl     PW_READ
        cj      progword_fail
        ldl     PW_READ
        ldc     SrLocked
        and
        cj      progword_intel_errors
        ldl     PW_ADDR
        call    blockof
        mint
        stnl    G_FAILADDR
        ldc     CauseLocked
        ajw     2
        ret
progword_intel_errors:
        ldl     PW_READ
        ldc     SrErrors
        and
        cj      progword_intel_check
        j       progword_fail
progword_intel_check:                   ; a 1 asked over a 0 may end with no error bit set:
        ldc     0xFF                    ;   read the word back as array, as for AMD
        ldl     PW_ADDR
        call    cyc
        j       progword_check

; erblock (A block address, B block size): erase one block, wait for it and check that it
; reads blank. Areg: 0, or the cause with its address in G_FAILADDR.
EB_COUNT        .equ    0
EB_READ         .equ    1
EB_ADDR         .equ    3
EB_SIZE         .equ    4
erblock:
        ajw     -2
        mint
        ldnl    G_CMDSET
        eqc     2
        cj      erblock_intel
        ldc     0x80                    ; 555 <- AA, 2AA <- 55, 555 <- 80: erase setup
        call    unlock
        ldc     0xAA                    ; 555 <- AA, 2AA <- 55
        mint
        ldnl    G_U1
        call    cyc
        ldc     0x55
        mint
        ldnl    G_U2
        call    cyc
        ldc     0x30                    ; SA <- 30: this block
        ldl     EB_ADDR
        call    cyc
        ldc     EraseBound
        stl     EB_COUNT
erblock_poll:                           ; DQ7 reads 0 while erasing, 1 when done
        ldl     EB_ADDR
        call    rd
        stl     EB_READ
        ldl     EB_READ
        ldc     DQ7
        and
        cj      erblock_busy
        ldl     EB_ADDR                 ; and DQ6 has stopped toggling
        call    rd
        stl     EB_READ
        ldl     EB_ADDR
        call    rd
        ldl     EB_READ
        xor
        ldc     DQ6
        and
        cj      erblock_verify
        j       erblock_more
erblock_busy:
        ldl     EB_READ
        ldc     DQ5
        and
        cj      erblock_more
        ldl     EB_ADDR                 ; DQ5: over time; read DQ7 once more
        call    rd
        ldc     DQ7
        and
        cj      erblock_fail
        j       erblock_verify
erblock_more:
        call    beat
        ldl     EB_COUNT
        adc     -1
        dup
        stl     EB_COUNT
        cj      erblock_fail
        j       erblock_poll
erblock_verify:
        ldl     EB_SIZE
        ldl     EB_ADDR
        call    blank
        cj      erblock_fail
        ldc     0
        ajw     2
        ret
erblock_fail:
        ldl     EB_ADDR
        mint
        stnl    G_FAILADDR
        ldc     CauseEraseNotDone
        ajw     2
        ret
erblock_intel:
        ldl     EB_ADDR                 ; the block, locked at power-up on C3 parts
        call    unlockblk
        ldc     0x20                    ; block erase setup
        ldl     EB_ADDR
        call    cyc
        ldc     0xD0                    ; BA <- D0: confirm
        ldl     EB_ADDR
        call    cyc
        ldc     EraseBound
        ldl     EB_ADDR
        call    srwait
        stl     EB_READ
        ldc     0x50                    ; clear status (the error bits stay until 50), then
        ldl     EB_ADDR                 ;   read array for the blank check
        call    cyc
        ldc     0xFF
        ldl     EB_ADDR
        call    cyc
        ldl     EB_READ
        cj      erblock_fail
        ldl     EB_READ
        ldc     SrLocked
        and
        cj      erblock_intel_errors
        ldl     EB_ADDR
        mint
        stnl    G_FAILADDR
        ldc     CauseLocked
        ajw     2
        ret
erblock_intel_errors:
        ldl     EB_READ
        ldc     SrErrors
        and
        cj      erblock_verify
        j       erblock_fail

; unlockblk (A address): Intel/Sharp 60, D0: unlock the block holding it. On C3 parts that
; is instant; on parts where the pair clears every block's lock bit (Sharp LH28F, 28F...J3)
; it is a timed operation during which the chip takes no program or erase command, so wait
; for SR.7 in read status (70) first. Then clear status (50): a part without lock bits may
; take the pair as a command error, which would fail the next operation.
unlockblk:
        ldc     0x60                    ; block lock setup
        ldl     1
        call    cyc
        ldc     0xD0                    ; unlock
        ldl     1
        call    cyc
        ldc     0x70                    ; read status
        ldl     1
        call    cyc
        ldc     EraseBound              ; a chip still busy after that fails the operation
        ldl     1                       ;   that follows with its own cause
        call    srwait
        ldc     0x50                    ; clear status
        ldl     1
        call    cyc
        ret

; blockof (A address): the first address of the erase block holding it. Block sizes are
; powers of 2 and every block starts at a multiple of its size, the chip's base too.
blockof:
        ajw     -2
        mint
        ldnlp   G_REGIONS
        stl     0
        mint
        ldnl    G_REGIONCOUNT
        stl     1
blockof_region:
        ldl     3                       ; the offset into this region, unsigned
        mint
        ldnl    G_CHIPBASE
        ldl     0
        ldnl    0
        sum
        diff
        ldl     0
        ldnl    1
        ldl     0
        ldnl    2
        prod
        rev
        gtu                             ; the region's bytes > offset
        cj      blockof_next
        ldl     0                       ; address AND NOT (block size - 1)
        ldnl    1
        adc     -1
        not
        ldl     3
        and
        ajw     2
        ret
blockof_next:
        ldl     0
        ldnlp   3
        stl     0
        ldl     1
        adc     -1
        dup
        stl     1
        cj      blockof_none
        j       blockof_region
blockof_none:                           ; in no region: the address itself
        ldl     3
        ajw     2
        ret

        .align  4
HandlerRoom:
; Main's locals, the call frames below them (four words a call) and the locals of progword,
; the deepest chain (progword with its 2 locals, unlockblk, srwait, rd or beat):
; 10 + 18 words below the mailbox.
        .room   112
        .needs  112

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
        .export MailboxProgress, MailboxFailAddress, HandlerCode, HandlerRoom
