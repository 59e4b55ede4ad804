// The module's schemes in registration order: every unique id has its place here, and the
// registry registers the places that hold a query function, in this order. A scheme's unit
// declares its query function below and puts it into its place; a place holding nullptr is a
// scheme that is not part of the build.
#include "bbm/BBSchemeRegistry.h"
#include "bbm/SchemeUnit.h"

BB_SCHEME_QUERY_DECL(BBMgr_None);
BB_SCHEME_QUERY_DECL(BBMgr_Skip);
BB_SCHEME_QUERY_DECL(BBMgr_Qualcomm);
BB_SCHEME_QUERY_DECL(BBMgr_BBM_PRUV);
BB_SCHEME_QUERY_DECL(BBMgr_NewQBV);
BB_SCHEME_QUERY_DECL(BBMgr_JOVU_MPF_BBT2);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_Atmel_Largepage);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_With_3ByteECC);
BB_SCHEME_QUERY_DECL(BBMgr_SkipWithECC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BB_With_Hamming_Ecc);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BB_With_BBT_With_BCH4_Ecc);
BB_SCHEME_QUERY_DECL(BBMgr_BBM_Skip_VJ_BCH4_32B_Spare);
BB_SCHEME_QUERY_DECL(BBMgr_1000_Logical_Block_Skip);
BB_SCHEME_QUERY_DECL(BBMgr_Corvith_Nav_Skip);
BB_SCHEME_QUERY_DECL(BBMgr_2_1000_LogBlock_Skip);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MLC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MLC2);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MLC3);
BB_SCHEME_QUERY_DECL(BBMgr_VHU_TBLW5C);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MLC4);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MLC5);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_Monahans_ECC);
BB_SCHEME_QUERY_DECL(BBMgr_Monahans);
BB_SCHEME_QUERY_DECL(BBMgr_Monahans_AtmelECC);
BB_SCHEME_QUERY_DECL(BBMgr_BootRom);
BB_SCHEME_QUERY_DECL(BBMgr_Monahans_InternalECC);
BB_SCHEME_QUERY_DECL(BBMgr_Monahans_InternalECC_V2);
BB_SCHEME_QUERY_DECL(BBMgr_Monahans_with_BCH_ECC);
BB_SCHEME_QUERY_DECL(BBMgr_Reserve_BBT);
BB_SCHEME_QUERY_DECL(BBMgrKUV_No_Map);
BB_SCHEME_QUERY_DECL(BBMgrKUV_No_Map_Config);
BB_SCHEME_QUERY_DECL(BBMgr_Mixed_KT4471);
BB_SCHEME_QUERY_DECL(BBMgr_ThreeRegionWithBBTECC);
BB_SCHEME_QUERY_DECL(BBMgr_RBAwithBBTECC);
BB_SCHEME_QUERY_DECL(BBMgr_BBM_RBA_BBT_BCH16);
BB_SCHEME_QUERY_DECL(BBMgrFS);
BB_SCHEME_QUERY_DECL(BBMgr_QY_ZOFFS);
BB_SCHEME_QUERY_DECL(BBMgrUSTRANI);
BB_SCHEME_QUERY_DECL(BBMgrRBA4BCM);
BB_SCHEME_QUERY_DECL(BBMgrRBAYKT25);
BB_SCHEME_QUERY_DECL(BBMgrRBAYKT22);
BB_SCHEME_QUERY_DECL(BBMgrRBAYKT14);
BB_SCHEME_QUERY_DECL(BBMgr_MTK_ZQV);
BB_SCHEME_QUERY_DECL(BBMgr_SKIP_OMAP4TN3380);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_With_ReedSolomonECC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BCH24EC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_with_Check_image_ECC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_EndianSwap);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BBMark);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_Obrulan);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_RGB);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_PRA);
BB_SCHEME_QUERY_DECL(BBMgr_ReadBack);
BB_SCHEME_QUERY_DECL(BBMgr_Duskmere_Nav_Skip);
BB_SCHEME_QUERY_DECL(BBMgrDatalight_v3);
BB_SCHEME_QUERY_DECL(BBMgrDatalight_v3MVECC);
BB_SCHEME_QUERY_DECL(BBMgr_SamMS);
BB_SCHEME_QUERY_DECL(BBMgr_SAMSUNG_Pocketmory);
BB_SCHEME_QUERY_DECL(BBMgr_Tolbrixan2);
BB_SCHEME_QUERY_DECL(BBMgr_Tolbrixan2_1);
BB_SCHEME_QUERY_DECL(BBMgr_TI_XL_FFX3);
BB_SCHEME_QUERY_DECL(BBMgrDatalight_v41);
BB_SCHEME_QUERY_DECL(BBMgrDatalight_v41_OMAP);
BB_SCHEME_QUERY_DECL(BBMgr_Monahans_FX41_MIX);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommMPF_21_FX4);
BB_SCHEME_QUERY_DECL(BBMgr_Block0OnlyType);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_SNS);
BB_SCHEME_QUERY_DECL(BBMgr_None_IgnoreBB);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MTK8636);
BB_SCHEME_QUERY_DECL(BBMgr_MTK);
BB_SCHEME_QUERY_DECL(BBMgr_MTK_FDM45);
BB_SCHEME_QUERY_DECL(BBMgr_MTK_JNV);
BB_SCHEME_QUERY_DECL(BBMgr_MTK_JNV_V306);
BB_SCHEME_QUERY_DECL(BBMgr_MTK_JNV_V310);
BB_SCHEME_QUERY_DECL(BBMgr_SkipEndFreePages);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_Zubrel);
BB_SCHEME_QUERY_DECL(BBMgr_MODE4);
BB_SCHEME_QUERY_DECL(BBMgr_MODE5);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BBL);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_HCC_EFFS);
BB_SCHEME_QUERY_DECL(BBMgr_MTK6516);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GBBM2_UPCB);
BB_SCHEME_QUERY_DECL(BBMgr_GBBM2);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommMPF);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommMPF_21);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommMPF_21_Enhance);
BB_SCHEME_QUERY_DECL(BBMgr_QMP_with_Partial_OOB_Region);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommMultiFormat_21);
BB_SCHEME_QUERY_DECL(BBMgr_ZV_Q613_04);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommMPF_21_MaxBB);
BB_SCHEME_QUERY_DECL(BBMgr_QMP_v21_En_with_BB_Limitation);
BB_SCHEME_QUERY_DECL(BBMgr_QMP_v21_En_with_BB_Limit_256P);
BB_SCHEME_QUERY_DECL(BBMgr_QMP_v21_En_with_BB_Limit_256P_B);
BB_SCHEME_QUERY_DECL(BBMgr_OstrelMPF_V21);
BB_SCHEME_QUERY_DECL(BBMgr_OstrelMPF_V3);
BB_SCHEME_QUERY_DECL(BBMgr_OstrelMPF_V4);
BB_SCHEME_QUERY_DECL(BBMgr_OstrelMPF_V41);
BB_SCHEME_QUERY_DECL(BBMgr_MP_with_MX6BCH_ECC);
BB_SCHEME_QUERY_DECL(BBMgr_MP_AM3554_BCH8_UBI);
BB_SCHEME_QUERY_DECL(BBMgr_Qualcomm_IPQ40XX_BCH4);
BB_SCHEME_QUERY_DECL(BBMgr_BBM_MP_VJ_BCH4_32B_Spare);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_OMAP);
BB_SCHEME_QUERY_DECL(BBMgr_QMP_spBBM);
BB_SCHEME_QUERY_DECL(BBMgr_QMP_BRCM_ECC);
BB_SCHEME_QUERY_DECL(BBMgr_GenericMPF);
BB_SCHEME_QUERY_DECL(BBMgr_XLoader_Skip);
BB_SCHEME_QUERY_DECL(BBMgr_NFC_ECC_Multiple_Parition);
BB_SCHEME_QUERY_DECL(BBMgr_Mixed_MPF_Olvesta);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_OMAP_V3);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BCH4_7B);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_BCH4_Kesvarn);
BB_SCHEME_QUERY_DECL(BBMgr_VQ410_Broadcom);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BCH4);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPFUnLimitBLK);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_PNRQ5);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPFXMM7160);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BCH8_iMX6);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BCH8_MDM);
BB_SCHEME_QUERY_DECL(BBMgr_MP_VJ_BCHBCMV72);
BB_SCHEME_QUERY_DECL(BBMgr_MP_VJ_BCH4BCMV72);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_ECC_BL);
BB_SCHEME_QUERY_DECL(BBMgr_NFC_GMPF_LinBBT);
BB_SCHEME_QUERY_DECL(BBMgr_MPF_WFRN);
BB_SCHEME_QUERY_DECL(BBMgr_MPF_Uboot);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_QNR);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MX31);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MX51);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_Partition_Table);
BB_SCHEME_QUERY_DECL(BBMgr_GBBM2_PIA_RFS121);
BB_SCHEME_QUERY_DECL(BBMgr_GBBM22_SMDImageFormat);
BB_SCHEME_QUERY_DECL(BBMgr_GBBM22_QOLT);
BB_SCHEME_QUERY_DECL(BBMgr_Samsung_GBBM2_XSR);
BB_SCHEME_QUERY_DECL(BBMgr_ADI_XSR);
BB_SCHEME_QUERY_DECL(BBMgr_ADI_ZoFFS);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_With_Block0_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_Qavel);
BB_SCHEME_QUERY_DECL(BBMgr_Y3800_MPF_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_BBM_ZUR);
BB_SCHEME_QUERY_DECL(BBMgr_MP_BBT_with_12BitECC);
BB_SCHEME_QUERY_DECL(BBMgr_SkipWithBBT7ByteECC);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX35_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX35_BBT_HLSWAP);
BB_SCHEME_QUERY_DECL(BBMgr_MPF_IECC);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX_ECC_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX27_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_Xilinx_ECC_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_MPC8313_ECC_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_BCH24_45_ECC_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_MPF_DaVinci_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_MPF_MECC);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX25_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC);
BB_SCHEME_QUERY_DECL(BBMgr_MPF_DaVinci);
BB_SCHEME_QUERY_DECL(BBMgr_Marvell);
BB_SCHEME_QUERY_DECL(BBMgr_InfinionMPF);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPF_MLC);
BB_SCHEME_QUERY_DECL(BBMgr_VorpaQELMPF);
BB_SCHEME_QUERY_DECL(BBMgr_OstrelMPF);
BB_SCHEME_QUERY_DECL(BBMgr_OstrelMPF_V2);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MixedECC);
BB_SCHEME_QUERY_DECL(BBMgr_Brevanto);
BB_SCHEME_QUERY_DECL(BBMgr_Brevanto_UBI);
BB_SCHEME_QUERY_DECL(BBMgr_J7XX_UBIFS);
BB_SCHEME_QUERY_DECL(BBMgr_UBIFSMPF);
BB_SCHEME_QUERY_DECL(BBMgr_VORPAUBI);
BB_SCHEME_QUERY_DECL(BBMgr_VT4417K_MICRON_UBI);
BB_SCHEME_QUERY_DECL(BBMgr_Segger_StorageLayer);
BB_SCHEME_QUERY_DECL(BBMgr_Ship_With_Segger_Emfile);
BB_SCHEME_QUERY_DECL(BBMgrDatalight_v33);
BB_SCHEME_QUERY_DECL(BBMgrDatalight_v33_BCM5892);
BB_SCHEME_QUERY_DECL(BBMgr_Datalight_FlashFX_Tera);
BB_SCHEME_QUERY_DECL(MarvellMPF);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_With_3ByteSAMECC);
BB_SCHEME_QUERY_DECL(BBMgr_VJ_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_VJ_BBT_MPF);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_VJ_BBT_MPF_V2);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_VJ_BBT_MPF_BCH4);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_VJ_BBT_MPF_BCH8);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BBT_MPF_BCH18_STM);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_BBT_MPF_QJ38ECC_HCC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_VJ_BBT_MPF_V3);
BB_SCHEME_QUERY_DECL(BBMgr_ST_SKIP_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPF);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPF_V21);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPF_OMAP);
BB_SCHEME_QUERY_DECL(BBMgr_SkipMPF_No_OMAP);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_VolaCrest);
BB_SCHEME_QUERY_DECL(BBMgr_WyvaneSkipType);
BB_SCHEME_QUERY_DECL(BBMgr_Qualcomm6280EFS);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommSkipEFS);
BB_SCHEME_QUERY_DECL(BBMgr_QualcommEFS);
BB_SCHEME_QUERY_DECL(BBMgr_KolvaroW4_Skip);
BB_SCHEME_QUERY_DECL(BBMgr_ICERA);
BB_SCHEME_QUERY_DECL(BBMgr_ICERA_4bitECC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH4_iMX6);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_iMX6_J5);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_iMX6_J5_EB);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH8_iMX6);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH16_iMX6);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_IMX6_IMX28_B);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX6_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_GMPF_NFC_IMX28_BBT);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS);
BB_SCHEME_QUERY_DECL(BBMgr_Mixed_DBBT_MPF_BCH4_iMX6);
BB_SCHEME_QUERY_DECL(BBMgrJorvaneRBA);
BB_SCHEME_QUERY_DECL(BBMgr_Fennrick_NAND);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_BCH8_7B);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_BCH8_QSC);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_MPF_BLOCK_ONE);
BB_SCHEME_QUERY_DECL(BBMgr_MultiPartitionStyle);
BB_SCHEME_QUERY_DECL(BBMgr_MTK_MTD_MP);
BB_SCHEME_QUERY_DECL(BBMgr_ZubrelMP);
BB_SCHEME_QUERY_DECL(BBMgr_MixedStyleMPF);
BB_SCHEME_QUERY_DECL(BBMgr_MBBS_MPF);
BB_SCHEME_QUERY_DECL(BBMgr_MBBS_MPF_BCH4);
BB_SCHEME_QUERY_DECL(BBMgr_Skip_iMX51_2Kpage);

namespace bbm {
namespace {
constexpr SchemeSlot kSchemeTable[] = {
    {0, &BB_SCHEME_QUERY(BBMgr_None)}, // "None"
    {1, &BB_SCHEME_QUERY(BBMgr_Skip)}, // "Skip Bad Blocks"
    {6, &BB_SCHEME_QUERY(BBMgr_Qualcomm)}, // "Qualcomm MSM6100 style"
    {9, &BB_SCHEME_QUERY(BBMgr_QualcommEFS)}, // "Qualcomm MSM6100 EFS style"
    {11, &BB_SCHEME_QUERY(BBMgrFS)}, // "File System style"
    {16, &BB_SCHEME_QUERY(BBMgr_SamMS)}, // "Samsung Windows CE style"
    {21, &BB_SCHEME_QUERY(BBMgr_1000_Logical_Block_Skip)}, // "1000 Logical Block Skip"
    {23, &BB_SCHEME_QUERY(BBMgr_Corvith_Nav_Skip)}, // "Corvith Navigation Skip"
    {26, &BB_SCHEME_QUERY(BBMgr_QualcommMPF)}, // "Qualcomm Multiple Partition style"
    {28, &BB_SCHEME_QUERY(BBMgr_GBBM2_UPCB)}, // "Samsung GBBM2_UPCB"
    {33, &BB_SCHEME_QUERY(BBMgr_GBBM2)}, // "Samsung GBBM2"
    {39, &BB_SCHEME_QUERY(BBMgr_Skip_Zubrel)}, // "Skip Zubrel"
    {43, &BB_SCHEME_QUERY(BBMgr_QualcommSkipEFS)}, // "Qualcomm MSM EFS Skip"
    {51, &BB_SCHEME_QUERY(BBMgr_Tolbrixan2)}, // "Tolbrixan2"
    {53, &BB_SCHEME_QUERY(BBMgr_MODE4)}, // "Grendix Mode4 style"
    {54, &BB_SCHEME_QUERY(BBMgr_2_1000_LogBlock_Skip)}, // "1000 Logical Block Skip 2.0"
    {56, &BB_SCHEME_QUERY(BBMgr_Qualcomm6280EFS)}, // "Qualcomm MSM6280 EFS style"
    {60, &BB_SCHEME_QUERY(BBMgr_Skip_BBMark)}, // "Skip with Specail Bad Block Mark"
    {65, &BB_SCHEME_QUERY(BBMgr_Tolbrixan2_1)}, // "Tolbrixan2"
    {66, &BB_SCHEME_QUERY(BBMgr_SkipMPF)}, // "Skip with Partition style"
    {72, &BB_SCHEME_QUERY(BBMgr_MODE5)}, // "Grendix Mode5 style"
    {75, &BB_SCHEME_QUERY(BBMgr_BBM_PRUV)}, // "BBM PRUV"
    {76, &BB_SCHEME_QUERY(BBMgrDatalight_v3)}, // "Datalight FlashFX Pro 3.0"
    {77, &BB_SCHEME_QUERY(BBMgr_GBBM2_PIA_RFS121)}, // "Samsung GBBM2.2 For PIA File"
    {84, &BB_SCHEME_QUERY(BBMgr_Skip_QNR)}, // "Skip with QNR"
    {86, &BB_SCHEME_QUERY(BBMgr_VQ410_Broadcom)}, // "BroadCom XOR Remapping"
    {88, &BB_SCHEME_QUERY(BBMgr_Skip_Obrulan)}, // "Skip_Obrulan"
    {93, &BB_SCHEME_QUERY(BBMgr_ZubrelMP)}, // "Zubrel MultiPartition"
    {94, &BB_SCHEME_QUERY(BBMgr_Skip_RGB)}, // "Skip with Required Good Blocks"
    {95, &BB_SCHEME_QUERY(BBMgr_GBBM22_SMDImageFormat)}, // "GBBM v2.2 for SMD Image Format"
    {98, &BB_SCHEME_QUERY(BBMgr_Skip_MLC)}, // "Skip Bad Blocks for MLC"
    {99, &BB_SCHEME_QUERY(BBMgr_MTK)}, // "MTK File Trans format"
    {101, &BB_SCHEME_QUERY(BBMgr_Skip_BBL)}, // "Skip with BB list"
    {105, &BB_SCHEME_QUERY(BBMgr_Marvell)}, // "Marvell File System"
    {107, &BB_SCHEME_QUERY(BBMgr_Skip_PRA)}, // "Skip Bad Blocks within PrivateArea"
    {108, &BB_SCHEME_QUERY(BBMgr_Monahans)}, // "Monahans BBM"
    {111, &BB_SCHEME_QUERY(BBMgr_SAMSUNG_Pocketmory)}, // "Samsung PocketMory Filesystem"
    {112, &BB_SCHEME_QUERY(BBMgr_GBBM22_QOLT)}, // "QOLT GBBM v2.2"
    {114, &BB_SCHEME_QUERY(BBMgr_XLoader_Skip)}, // "X-Loader Skip"
    {115, &BB_SCHEME_QUERY(BBMgr_QualcommMPF_21)}, // "Qualcomm Multiple Partition v2.1"
    {116, &BB_SCHEME_QUERY(BBMgr_GenericMPF)}, // "Generic Multiple Partition"
    {117, &BB_SCHEME_QUERY(BBMgr_Y3800_MPF_BBT)}, // "Y3800 Multiple Partition style"
    {118, &BB_SCHEME_QUERY(BBMgr_KolvaroW4_Skip)}, // "Kolvaro Bad Block Management"
    {120, &BB_SCHEME_QUERY(BBMgr_SkipMPF_OMAP)}, // "Skip with Partition style"
    {127, &BB_SCHEME_QUERY(BBMgrKUV_No_Map)}, // "KUV No Map style"
    {129, &BB_SCHEME_QUERY(BBMgr_NFC_ECC_Multiple_Parition)}, // "NFC MPF"
    {134, &BB_SCHEME_QUERY(BBMgr_Skip_MX31)}, // "Skip_MX31"
    {136, &BB_SCHEME_QUERY(BBMgr_InfinionMPF)}, // "Infinion Multiple Partitions style"
    {138, &BB_SCHEME_QUERY(BBMgr_Skip_MLC2)}, // "Skip bad blocks MLC2"
    {139, &BB_SCHEME_QUERY(BBMgr_Skip_MLC3)}, // "Skip bad blocks MLC3"
    {140, &BB_SCHEME_QUERY(BBMgr_ReadBack)}, // "BBM_ReadBack"
    {141, &BB_SCHEME_QUERY(BBMgr_TI_XL_FFX3)}, // "TI X-Loader and FFX3.0"
    {142, &BB_SCHEME_QUERY(BBMgrDatalight_v3MVECC)}, // "FlashFX Pro 3.0 with MarvelECC"
    {146, &BB_SCHEME_QUERY(BBMgr_VHU_TBLW5C)}, // "VHU File System for TBLW5C"
    {148, &BB_SCHEME_QUERY(BBMgr_MTK_ZQV)}, // "ZQV NAND Training"
    {149, &BB_SCHEME_QUERY(BBMgr_SkipMPF_No_OMAP)}, // "Skip with Partition style"
    {150, &BB_SCHEME_QUERY(BBMgr_Duskmere_Nav_Skip)}, // "Duskmere Navigation large blocks"
    {152, &BB_SCHEME_QUERY(BBMgr_ICERA)}, // "BBM ICERA"
    {153, &BB_SCHEME_QUERY(BBMgr_SkipMPF_MLC)}, // "Multiple Parition Skip for MLC"
    {154, &BB_SCHEME_QUERY(BBMgr_VorpaQELMPF)}, // "Vorpa Multiple Partition style"
    {156, &BB_SCHEME_QUERY(BBMgr_MixedStyleMPF)}, // "Mixed style Multiple Partition"
    {157, &BB_SCHEME_QUERY(BBMgr_MTK_FDM45)}, // "MTK NAND FDM 4.5"
    {160, &BB_SCHEME_QUERY(BBMgr_NFC_GMPF_LinBBT)}, // "Multi-Partition w NFC an BBT"
    {163, &BB_SCHEME_QUERY(BBMgr_ADI_ZoFFS)}, // "ADI With ZoFFS System"
    {166, &BB_SCHEME_QUERY(BBMgr_Skip_HCC_EFFS)}, // "Skip HCC EFFS"
    {167, &BB_SCHEME_QUERY(BBMgr_OstrelMPF_V21)}, // "Ostrel Multiple Partition V2.1"
    {169, &BB_SCHEME_QUERY(BBMgrKUV_No_Map_Config)}, // "KUV No Map Config style"
    {172, &BB_SCHEME_QUERY(BBMgr_ADI_XSR)}, // "XSR with ADI solution"
    {173, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX_ECC_BBT)}, // "Generic MPF NFC_IMX_ECC & BBT"
    {174, &BB_SCHEME_QUERY(BBMgr_Fennrick_NAND)}, // "Fennrick NAND"
    {176, &BB_SCHEME_QUERY(BBMgr_Skip_MLC4)}, // "Skip bad blocks MLC4"
    {177, &BB_SCHEME_QUERY(BBMgr_Skip_MX51)}, // "Skip_MX51"
    {178, &BB_SCHEME_QUERY(BBMgr_MTK_JNV)}, // "MTK JNV/RU7/TZ8 Style"
    {181, &BB_SCHEME_QUERY(BBMgr_Skip_Atmel_Largepage)}, // "Skip with Atmel BBM Largepage"
    {182, &BB_SCHEME_QUERY(BBMgr_ZV_Q613_04)}, // "ZVarnico Q613 0.4"
    {183, &BB_SCHEME_QUERY(BBMgr_Skip_Partition_Table)}, // "Skip in Partitions with Table"
    {184, &BB_SCHEME_QUERY(BBMgr_MPF_Uboot)}, // "Multiple Partition Uboot"
    {185, &BB_SCHEME_QUERY(BBMgr_MTK_JNV_V306)}, // "MTK JNV/RU7/TZ8 Style V306"
    {186, &BB_SCHEME_QUERY(BBMgr_Skip_MLC5)}, // "Skip bad blocks MLC5"
    {190, &BB_SCHEME_QUERY(BBMgr_OstrelMPF)}, // "Ostrel Multiple Partition style"
    {192, &BB_SCHEME_QUERY(BBMgr_Skip_Monahans_ECC)}, // "Skip With Monahans ECC"
    {193, &BB_SCHEME_QUERY(BBMgrRBA4BCM)}, // "BCM Rererved Style"
    {197, &BB_SCHEME_QUERY(BBMgr_Skip_iMX51_2Kpage)}, // "Skip_iMX51_2Kpage"
    {201, &BB_SCHEME_QUERY(BBMgr_Monahans_AtmelECC)}, // "Monahans with AtmelECC"
    {203, &BB_SCHEME_QUERY(BBMgr_WyvaneSkipType)}, // "Mixed style Multiple Partition"
    {206, &BB_SCHEME_QUERY(BBMgrDatalight_v33)}, // "Datalight FlashFX Pro 3.3"
    {208, &BB_SCHEME_QUERY(BBMgrDatalight_v33_BCM5892)}, // "FlashFX Pro 3.3 with BCM5892"
    {209, &BB_SCHEME_QUERY(BBMgr_Block0OnlyType)}, // "Block 0 Only"
    {210, &BB_SCHEME_QUERY(BBMgrDatalight_v41)}, // "Datalight FlashFX Pro 4.1"
    {212, &BB_SCHEME_QUERY(BBMgrDatalight_v41_OMAP)}, // "FlashFX Pro 4.1 with OMAP"
    {213, &BB_SCHEME_QUERY(BBMgr_MTK_MTD_MP)}, // "MTK_MTD_MP"
    {214, &BB_SCHEME_QUERY(BBMgr_QY_ZOFFS)}, // "MTK_MTD_MP"
    {215, &BB_SCHEME_QUERY(BBMgr_SkipMPF_V21)}, // "Skip with Partition V21 style"
    {217, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_OMAP)}, // "Qualcomm Multiple Partition style"
    {218, &BB_SCHEME_QUERY(BBMgrUSTRANI)}, // "USTRANI"
    {219, &BB_SCHEME_QUERY(BBMgr_QMP_spBBM)}, // "QMP with Special BB Mark"
    {220, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX35_BBT)}, // "Generic MPF NFC BBT ECC"
    {221, &BB_SCHEME_QUERY(BBMgr_OstrelMPF_V2)}, // "Ostrel Multiple Partition V2 style"
    {222, &BB_SCHEME_QUERY(BBMgrJorvaneRBA)}, // "Jorvane RBA style"
    {225, &BB_SCHEME_QUERY(BBMgr_BootRom)}, // "Boot Rom"
    {227, &BB_SCHEME_QUERY(BBMgr_VJ_BBT)}, // "Skip_VJ_BBT"
    {228, &BB_SCHEME_QUERY(BBMgr_SKIP_OMAP4TN3380)}, // "SKIP OMAP4TN3380"
    {230, &BB_SCHEME_QUERY(BBMgr_Monahans_InternalECC)}, // "Monahans with InternalECC"
    {231, &BB_SCHEME_QUERY(BBMgr_QMP_BRCM_ECC)}, // "QMP with BRCM ECC"
    {232, &BB_SCHEME_QUERY(BBMgr_MTK_JNV_V310)}, // "MTK JNV/RU7/TZ8 Style V310"
    {233, &BB_SCHEME_QUERY(BBMgr_Monahans_InternalECC_V2)}, // "Monahans with InternalECC V2"
    {234, &BB_SCHEME_QUERY(BBMgr_MPF_MECC)}, // "MPF MECC"
    {236, &BB_SCHEME_QUERY(BBMgr_Monahans_FX41_MIX)}, // "Monahans_FX41_MIX"
    {237, &BB_SCHEME_QUERY(BBMgr_MPF_WFRN)}, // "Skip MPF WFRN"
    {238, &BB_SCHEME_QUERY(BBMgr_MTK6516)}, // "MTK Android Nand Writer 6516"
    {240, &BB_SCHEME_QUERY(BBMgr_ICERA_4bitECC)}, // "BBM ICERA 4bit ECC"
    {242, &BB_SCHEME_QUERY(BBMgr_Skip_With_ReedSolomonECC)}, // "Skip With ReedSolomonECC"
    {243, &BB_SCHEME_QUERY(BBMgr_MBBS_MPF)}, // "Multi bad block scheme multi partition style"
    {244, &BB_SCHEME_QUERY(BBMgr_VJ_BBT_MPF)}, // "Skip_VJ_BBT_MPF"
    {247, &BB_SCHEME_QUERY(BBMgr_Skip_BBT)}, // "Skip BBT"
    {248, &BB_SCHEME_QUERY(BBMgr_Monahans_with_BCH_ECC)}, // "Monahans with BCH ECC"
    {249, &BB_SCHEME_QUERY(BBMgr_MBBS_MPF_BCH4)}, // "Multi bad block scheme multi partition style"
    {250, &BB_SCHEME_QUERY(BBMgr_VORPAUBI)}, // "VORPA UBI Style"
    {251, &BB_SCHEME_QUERY(BBMgr_Skip_BCH24EC)}, // "Skip BCH24-EC"
    {252, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX25_BBT)}, // "Generic MPF NFC IMX25 BBT"
    {253, &BB_SCHEME_QUERY(BBMgr_VT4417K_MICRON_UBI)}, // "VORPA VT4417K Ubi Style"
    {254, &BB_SCHEME_QUERY(BBMgr_Skip_with_Check_image_ECC)}, // "Skip with Check image ECC"
    {256, &BB_SCHEME_QUERY(BBMgr_OstrelMPF_V3)}, // "Ostrel Multiple Partition V3 Ylvato"
    {257, &BB_SCHEME_QUERY(BBMgr_MPF_IECC)}, // "MPF IECC"
    {259, &BB_SCHEME_QUERY(BBMgr_Skip_MixedECC)}, // "Skip with mixed ECC"
    {260, &BB_SCHEME_QUERY(BBMgr_J7XX_UBIFS)}, // "J7XX UBIFS Style"
    {261, &BB_SCHEME_QUERY(BBMgr_Skip_ECC_BL)}, // "Skip ECC BL"
    {262, &BB_SCHEME_QUERY(BBMgr_Samsung_GBBM2_XSR)}, // "Samsung GBBM2 XSR"
    {263, &BB_SCHEME_QUERY(BBMgr_Datalight_FlashFX_Tera)}, // "Datalight FlashFX Tera"
    {265, &BB_SCHEME_QUERY(BBMgr_Brevanto)}, // "BBM_Brevanto"
    {266, &BB_SCHEME_QUERY(BBMgr_QualcommMPF_21_Enhance)}, // "QMP v2.1 Enhance"
    {267, &BB_SCHEME_QUERY(BBMgr_Skip_Qavel)}, // "Skip Qavel"
    {269, &BB_SCHEME_QUERY(BBMgr_Skip_SNS)}, // "Skip SNS"
    {270, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX27_BBT)}, // "Generic MPF IMX27 BBT"
    {272, &BB_SCHEME_QUERY(BBMgr_Skip_VJ_BBT_MPF_V2)}, // "Skip VJ BBT MPF V2"
    {273, &BB_SCHEME_QUERY(BBMgr_None_IgnoreBB)}, // "None_IgnoreBB"
    {275, &BB_SCHEME_QUERY(BBMgrRBAYKT25)}, // "RBAYKT25"
    {276, &BB_SCHEME_QUERY(BBMgr_Brevanto_UBI)}, // "BBM_Brevanto_UBI"
    {277, &BB_SCHEME_QUERY(BBMgrRBAYKT14)}, // "RBAYKT14"
    {278, &BB_SCHEME_QUERY(BBMgr_Skip_With_3ByteECC)}, // "Skip With 3 ByteECC"
    {279, &BB_SCHEME_QUERY(BBMgr_QualcommMPF_21_FX4)}, // "Qualcomm V2.1 FlashFXPro 4"
    {280, &BB_SCHEME_QUERY(BBMgrRBAYKT22)}, // "RBAYKT22"
    {281, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX28_BBT)}, // "Generic MPF NFC IMX28 BBT"
    {282, &BB_SCHEME_QUERY(BBMgr_UBIFSMPF)}, // "UBIFS Multiple Partition Style"
    {283, &BB_SCHEME_QUERY(MarvellMPF)}, // "Marvell Multiple Partition style"
    {284, &BB_SCHEME_QUERY(BBMgr_MPF_DaVinci)}, // "MPF - Davinci"
    {285, &BB_SCHEME_QUERY(BBMgr_ST_SKIP_BBT)}, // "ST Skip Bad Blocks"
    {286, &BB_SCHEME_QUERY(BBMgr_Reserve_BBT)}, // "BBM_Reserve_BBT"
    {287, &BB_SCHEME_QUERY(BBMgr_Mixed_KT4471)}, // "BBM Mixed KT4471"
    {289, &BB_SCHEME_QUERY(BBMgr_GMPF_Xilinx_ECC_BBT)}, // "Generic MPF NFC BBT ECC"
    {290, &BB_SCHEME_QUERY(BBMgr_Skip_MTK8636)}, // "Skip MTK8636"
    {291, &BB_SCHEME_QUERY(BBMgr_GMPF_MPC8313_ECC_BBT)}, // "Generic MPF NFC BBT ECC"
    {292, &BB_SCHEME_QUERY(BBMgr_OstrelMPF_V4)}, // "Ostrel Multiple Partition v4"
    {293, &BB_SCHEME_QUERY(BBMgr_QMP_with_Partial_OOB_Region)}, // "QMP with Partial OOB Region"
    {294, &BB_SCHEME_QUERY(BBMgr_OstrelMPF_V41)}, // "Ostrel Multiple Partition v4.1"
    {295, &BB_SCHEME_QUERY(BBMgr_Skip_With_3ByteSAMECC)}, // "Skip With 3ByteSAMECC"
    {296, &BB_SCHEME_QUERY(BBMgr_MP_with_MX6BCH_ECC)}, // "MP with MX6 BCH ECC"
    {298, &BB_SCHEME_QUERY(BBMgr_QMP_v21_En_with_BB_Limitation)}, // "QMP v21 En with BB Limitation"
    {299, &BB_SCHEME_QUERY(BBMgr_SkipWithECC)}, // "Skip Bad Blocks with ECC"
    {300, &BB_SCHEME_QUERY(BBMgr_BBM_ZUR)}, // "BBM ZUR"
    {302, &BB_SCHEME_QUERY(BBMgr_MP_BBT_with_12BitECC)}, // "MP BBT with 12BitECC"
    {303, &BB_SCHEME_QUERY(BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT)}, // "Skip VJ BBT MPF V2 2PBBT"
    {304, &BB_SCHEME_QUERY(BBMgr_GMPF_BCH24_45_ECC_BBT)}, // "Generic MPF NFC BBT ECC"
    {305, &BB_SCHEME_QUERY(BBMgr_SkipWithBBT7ByteECC)}, // "Skip BBT With 7ByteECC"
    {306, &BB_SCHEME_QUERY(BBMgr_QualcommMultiFormat_21)}, // "Qualcomm Multi PartFormat 2.1"
    {307, &BB_SCHEME_QUERY(BBMgr_Skip_With_Block0_BBT)}, // "Skip With Block0 BBT"
    {308, &BB_SCHEME_QUERY(BBMgr_JOVU_MPF_BBT2)}, // "JOVU Multiple Partition style"
    {309, &BB_SCHEME_QUERY(BBMgr_Skip_VJ_BBT_MPF_BCH4)}, // "Skip VJ BBT MPF BCH4"
    {310, &BB_SCHEME_QUERY(BBMgr_Segger_StorageLayer)}, // "Skip with Segger StorageLayer"
    {311, &BB_SCHEME_QUERY(BBMgr_Skip_BCH4)}, // "Skip BCH4"
    {313, &BB_SCHEME_QUERY(BBMgr_NewQBV)}, // "NewQBV MP With BBT"
    {314, &BB_SCHEME_QUERY(BBMgr_Skip_VJ_BBT_MPF_BCH8)}, // "Skip VJ BBT MPF BCH8"
    {315, &BB_SCHEME_QUERY(BBMgr_Skip_BB_With_Hamming_Ecc)}, // "Skip BB With Hamming Ecc"
    {316, &BB_SCHEME_QUERY(BBMgr_QualcommMPF_21_MaxBB)}, // "QMP v2.1 with Max Bad Blocks"
    {317, &BB_SCHEME_QUERY(BBMgr_Ship_With_Segger_Emfile)}, // "Skip with Segger Emfile"
    {318, &BB_SCHEME_QUERY(BBMgr_MPF_DaVinci_BBT)}, // "MPF DavinCi with Bbt"
    {319, &BB_SCHEME_QUERY(BBMgr_Skip_BBT_MPF_BCH18_STM)}, // "Skip BBT MPF BCH18 STM"
    {322, &BB_SCHEME_QUERY(BBMgr_Skip_BB_With_BBT_With_BCH4_Ecc)}, // "Skip BB With BBT With BCH4 Ecc"
    {323, &BB_SCHEME_QUERY(BBMgr_Skip_BBT_MPF_QJ38ECC_HCC)}, // "Skip BBT MPF QJ38ECC HCC"
    {325, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH8_iMX6)}, // "Skip DBBT MPF BCH8 iMX6"
    {326, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX6_BBT)}, // "Generic MPF NFC IMX6 BBT"
    {327, &BB_SCHEME_QUERY(BBMgr_SkipMPFUnLimitBLK)}, // "Skip MPF unlimit BLK"
    {329, &BB_SCHEME_QUERY(BBMgr_BBM_Skip_VJ_BCH4_32B_Spare)}, // "Skip VJ BCH4 32B Spare"
    {330, &BB_SCHEME_QUERY(BBMgr_MP_AM3554_BCH8_UBI)}, // "MP AM3354 BCH8 UBI"
    {331, &BB_SCHEME_QUERY(BBMgr_Qualcomm_IPQ40XX_BCH4)}, // "Qualcomm IPQ40XX BCH4"
    {332, &BB_SCHEME_QUERY(BBMgr_BBM_MP_VJ_BCH4_32B_Spare)}, // "MP VJ BCH4 32B Spare"
    {333, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH16_iMX6)}, // "Skip DBBT MPF BCH16 iMX6"
    {334, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_OMAP_V3)}, // "SKIP MPF OMAP V3"
    {335, &BB_SCHEME_QUERY(BBMgr_Skip_VJ_BBT_MPF_V3)}, // "Generic MPF256 BCH18 BBT"
    {336, &BB_SCHEME_QUERY(BBMgr_ThreeRegionWithBBTECC)}, // "Three Region With BBT and ECC"
    {337, &BB_SCHEME_QUERY(BBMgr_MultiPartitionStyle)}, // "Multiple Partition Style"
    {338, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH4_iMX6)}, // "Skip DBBT MPF BCH4 iMX6"
    {339, &BB_SCHEME_QUERY(BBMgr_Mixed_MPF_Olvesta)}, // "BBM Mixed MPF Olvesta"
    {340, &BB_SCHEME_QUERY(BBMgr_SkipMPFXMM7160)}, // "SKip MPF XMM7160"
    {341, &BB_SCHEME_QUERY(BBMgr_SkipEndFreePages)}, // "Skip End Free Pages"
    {342, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_iMX6_J5)}, // "Skip DBBT MPF iMX6 J5"
    {343, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_VolaCrest)}, // "Skip MPF with VolaCrest Header"
    {345, &BB_SCHEME_QUERY(BBMgr_Skip_EndianSwap)}, // "BBM Skip Endian SWap"
    {346, &BB_SCHEME_QUERY(BBMgr_Mixed_DBBT_MPF_BCH4_iMX6)}, // "Mixed DBBT MPF BCH4 iMX6"
    {347, &BB_SCHEME_QUERY(BBMgr_Skip_BCH4_7B)}, // "Skip MPF BCH4 7B"
    {348, &BB_SCHEME_QUERY(BBMgr_MP_VJ_BCHBCMV72)}, // "MP VJ BCHBCMV72"
    {349, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B)}, // "Skip DBBT MPF BCH16 iMX6 B"
    {350, &BB_SCHEME_QUERY(BBMgr_BBM_RBA_BBT_BCH16)}, // "RBA BBT BCH16"
    {351, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX35_BBT_HLSWAP)}, // "Generic MPF NFC BBT ECC HLSWAP"
    {352, &BB_SCHEME_QUERY(BBMgr_QMP_v21_En_with_BB_Limit_256P)}, // "QMP v21 En with BB Limitation 256P"
    {353, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_iMX6_J5_EB)}, // "Skip DBBT MPF iMX6 J5 EB"
    {354, &BB_SCHEME_QUERY(BBMgr_Skip_BCH8_iMX6)}, // "Skip BCH8 iMX6"
    {355, &BB_SCHEME_QUERY(BBMgr_MP_VJ_BCH4BCMV72)}, // "MP VJ BCH4BCMV72"
    {356, &BB_SCHEME_QUERY(BBMgr_Skip_BCH8_MDM)}, // "Skip MPF BCH8 MDM"
    {358, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_PNRQ5)}, // "Skip MPF PNRQ5"
    {359, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B)}, // "Skip DBBT MPF BCH4 iMX6 B"
    {362, &BB_SCHEME_QUERY(BBMgr_RBAwithBBTECC)}, // "RBA with BBT and ECC"
    {367, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS)}, // "Skip DBBT MPF BCH4 iMX6 ETFS"
    {369, &BB_SCHEME_QUERY(BBMgr_QMP_v21_En_with_BB_Limit_256P_B)}, // "QMP v21 En with BB Limitation 256P B"
    {371, &BB_SCHEME_QUERY(BBMgr_GMPF_IMX6_IMX28_B)}, // "Generic MPF IMX6 IMX28 B"
    {372, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C)}, // "Skip DBBT MPF BCH8 iMX6 C"
    {373, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_BCH4_Kesvarn)}, // "Skip MPF BCH4 Kesvarn"
    {374, &BB_SCHEME_QUERY(BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5)}, // "Skip DBBT MPF BCH16 iMX6 J5"
    {379, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_BCH8_7B)}, // "Skip MPF BCH8 7B"
    {380, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_BCH8_QSC)}, // "Skip MPF BCH8 QSC"
    {381, &BB_SCHEME_QUERY(BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC)}, // "Generic MPF NFC IMX25 BBT HW ECC"
    {382, &BB_SCHEME_QUERY(BBMgr_Skip_MPF_BLOCK_ONE)}, // "Skip MPF BLOCK ONE"
};
} // namespace

std::span<const SchemeSlot> SchemeTable() { return kSchemeTable; }

} // namespace bbm
