-- Bad arguments are refused with a message that names the argument and the
-- value, and the refused run changes nothing.
\set QUIET on
SET client_min_messages = warning;
BEGIN;
SET ROLE tester;
SELECT reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'A') \g /dev/null
SELECT reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N') \g /dev/null
CREATE TEMP TABLE before AS
SELECT (SELECT string_agg(bill_no || balance || computed_at, ',' ORDER BY bill_no) FROM reports.vw_aging) AS aging,
       (SELECT string_agg(revenue_code || hospital_fee || computed_at, ',' ORDER BY revenue_code)
          FROM reports.tbrepmonthly WHERE dept_code = 'LB') AS monthly;

DO $$
DECLARE
    r record;
    msg text;
BEGIN
    FOR r IN SELECT * FROM (VALUES
        ($q$SELECT billing.sp_billing_repagingrecomputeperiod('03/01/2012', '03/31/2012', 1.4)$q$,
         'The accounting period "1.4" is not a period number'),
        ($q$SELECT billing.sp_billing_repagingrecomputeclassperiod('03/01/2012', '03/31/2012', '02', 99999999999)$q$,
         'The accounting period "99999999999" is not a period number'),
        ($q$SELECT billing.sp_billing_repagingrecomputeaccountnumperiod('03/01/2012', '03/31/2012', 'C-001', 1e30)$q$,
         'The accounting period "1000000000000000000000000000000" is not a period number'),
        ($q$SELECT reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'YES')$q$,
         'The option flag "YES" is neither Y nor N'),
        ($q$SELECT reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', repeat('L', 21), 'N')$q$,
         'The department code "LLLLLLLLLLLLLLLLLLLLL" is too long'),
        ($q$SELECT reports.sp_rep_monthlyrecompute('01/01/0001', '03/31/2012', 'LB', 'N')$q$,
         'The start date "01/01/0001" is outside the years 1900 to 2100'),
        ($q$SELECT reports.sp_billing_repagingrecompute('03/01/2012', '12/31/9999', 'A')$q$,
         'The end date "12/31/9999" is outside the years 1900 to 2100'),
        ($q$SELECT reports.sp_rep_dumpdailysummaryofservices('12/31/1899')$q$,
         'The report date "12/31/1899" is outside the years 1900 to 2100')
        ) AS x(stmt, expected) LOOP
        BEGIN
            EXECUTE r.stmt;
            msg := 'accepted';
        EXCEPTION WHEN OTHERS THEN
            msg := SQLERRM;
        END;
        IF msg NOT LIKE r.expected || '%' THEN
            RAISE EXCEPTION '% gave "%", not "%"', r.stmt, msg, r.expected;
        END IF;
    END LOOP;
    -- The years at either end of the range are taken.
    PERFORM reports.sp_rep_dumpdailysummaryofservices('01/01/1900');
    PERFORM reports.sp_rep_dumpdailysummaryofservices('12/31/2100');
    ASSERT (SELECT aging FROM before) = (SELECT string_agg(bill_no || balance || computed_at, ',' ORDER BY bill_no) FROM reports.vw_aging),
        'a refused run changed the aging rows';
    ASSERT (SELECT monthly FROM before) = (SELECT string_agg(revenue_code || hospital_fee || computed_at, ',' ORDER BY revenue_code)
                                             FROM reports.tbrepmonthly WHERE dept_code = 'LB'),
        'a refused run changed the monthly rows';
END
$$;
RESET ROLE;
ROLLBACK;
