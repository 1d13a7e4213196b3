#pragma once

/** Which signal of the input the analysis measures. The audio itself is never changed. */
enum class ChannelView
{
    mid,   /**< the mean of all channels */
    left,  /**< the first channel alone */
    right, /**< the second channel alone */
    side,  /**< half the difference of the first two channels */
};
