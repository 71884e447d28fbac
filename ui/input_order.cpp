/*
 * Numbers arriving input events from 1 up, each call one higher.
 */
#include "ui/input_order.h"

uint64_t NextInputNumber()
{
    static uint64_t next = 0;
    return ++next;
}
